fx 1
# Sky bodies (the moon): the texture's colour with its alpha times the vertex alpha (the overcast fade), blended
# by alpha over the dome, both sides drawn.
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
    ColorOp[0] SelectArg1
    ColorArg1[0] Texture
    AlphaOp[0] Modulate
    AlphaArg1[0] Texture
    AlphaArg2[0] Diffuse
    fixed
