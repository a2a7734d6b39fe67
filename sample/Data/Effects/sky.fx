fx 1
# The sky dome and the fixed-function sky draws: the texture times the vertex colour through the transforms the
# renderer set for the sky, every side drawn, depth written (the sky clears it when it is done).
param texture tex0

technique Sky
  pass p0
    Lighting false
    ZEnable true
    ZWriteEnable true
    CullMode None
    AlphaBlendEnable false
    ColorOp[0] Modulate
    ColorArg1[0] Texture
    ColorArg2[0] Diffuse
    AlphaOp[0] Modulate
    AlphaArg1[0] Texture
    AlphaArg2[0] Diffuse
    fixed
