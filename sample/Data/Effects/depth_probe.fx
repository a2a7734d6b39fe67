fx 1
# The demo's depth probe: the vertex colour, placed in screen pixels, drawn only where its depth is less than or
# equal to what is in the depth buffer, which it leaves as it is.
technique Probe
  pass p0
    Lighting false
    ZEnable true
    ZFunc LessEqual
    ZWriteEnable false
    CullMode None
    AlphaBlendEnable false
    ColorOp[0] SelectArg1
    ColorArg1[0] Diffuse
    AlphaOp[0] SelectArg1
    AlphaArg1[0] Diffuse
    fixed
