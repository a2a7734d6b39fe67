fx 1
# Sky bodies (sun, moon): the texture times the vertex colour, blended by alpha over the dome, both sides drawn.
param texture tex0

technique Body
  pass p0
    Lighting false
    ZEnable true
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
