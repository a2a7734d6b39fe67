fx 1
# Coloured panels and screen backdrops: the first texture times the vertex colour, placed in screen pixels by the
# layer's 2D camera, blended over whatever is there and never tested against or written to depth, so that panels
# always lie in front of the scene. Without a texture the vertex colour shows as it is.
param texture tex0

technique Panel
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
