fx 1
# Smooth interface screens: as interface.fx, with linear filtering for layouts whose texture is scaled.
param texture tex0

technique Interface
  pass p0
    Lighting false
    ZEnable false
    ZWriteEnable false
    CullMode None
    AlphaBlendEnable true
    SrcBlend SrcAlpha
    DestBlend InvSrcAlpha
    ColorOp[0] SelectArg1
    ColorArg1[0] Texture
    AlphaOp[0] SelectArg1
    AlphaArg1[0] Texture
    MinFilter[0] Linear
    MagFilter[0] Linear
    MipFilter[0] None
    fixed
