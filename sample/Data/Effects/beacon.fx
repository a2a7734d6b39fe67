fx 1
# The beacon: its texture times the vertex colour, drawn with the device's world, view and projection, which the
# 2D layer's camera sets to screen pixels. A fixed pass, as no level camera exists before a level is loaded.
param texture tex0

technique Beacon
  pass p0
    Lighting false
    ZEnable false
    ZWriteEnable false
    CullMode None
    AlphaBlendEnable true
    SrcBlend SrcAlpha
    DestBlend InvSrcAlpha
    ColorOp[0] Modulate
    ColorArg1[0] Texture
    ColorArg2[0] Diffuse
    AlphaOp[0] Modulate
    AlphaArg1[0] Texture
    AlphaArg2[0] Diffuse
    fixed
