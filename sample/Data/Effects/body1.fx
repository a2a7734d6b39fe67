fx 1
# Bright sky bodies (the sun): the texture's colour with its alpha times the vertex alpha (the overcast fade),
# added over the dome, both sides drawn.
param texture tex0

technique Body
  pass p0
    Lighting false
    ZEnable true
    ZWriteEnable false
    CullMode None
    AlphaBlendEnable true
    SrcBlend SrcAlpha
    DestBlend One
    ColorOp[0] SelectArg1
    ColorArg1[0] Texture
    AlphaOp[0] Modulate
    AlphaArg1[0] Texture
    AlphaArg2[0] Diffuse
    fixed
