fx 1
# Untextured screen geometry (backdrops, plain panels): the vertex colour as it is, placed in screen pixels by the
# layer's 2D camera, blended over whatever is there and never tested against or written to depth. It declares no
# texture, so no texture that another material left on a shared effect can show through it.

technique Flat
  pass p0
    Lighting false
    ZEnable false
    ZWriteEnable false
    CullMode None
    AlphaBlendEnable true
    SrcBlend SrcAlpha
    DestBlend InvSrcAlpha
    ColorOp[0] SelectArg1
    ColorArg1[0] Diffuse
    AlphaOp[0] SelectArg1
    AlphaArg1[0] Diffuse
    fixed
