fx 1
# The sun's lens flare: the sprite texture times the vertex colour, whose alpha fades the sprites; added to what is
# there by its alpha, placed in screen pixels and never tested against or written to depth.
param texture tex0

technique Flare
  pass p0
    Lighting false
    ZEnable false
    ZWriteEnable false
    CullMode None
    AlphaBlendEnable true
    SrcBlend SrcAlpha
    DestBlend One
    ColorOp[0] Modulate
    ColorArg1[0] Texture
    ColorArg2[0] Diffuse
    AlphaOp[0] Modulate
    AlphaArg1[0] Texture
    AlphaArg2[0] Diffuse
    MinFilter[0] Linear
    MagFilter[0] Linear
    fixed
