fx 1
# The volume cloud's effect: cloud texture times vertex colour, blended by alpha. Nothing draws clouds yet; the sky
# loads it with the cloud texture so that a cloud renderer finds both.
param texture tex0

technique Cloud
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
    fixed
