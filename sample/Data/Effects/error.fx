fx 1
# Stands in for an effect file that does not compile: everything drawn with it shows plain magenta, so a broken
# effect is seen at once.
param texture tex0

technique Magenta
  pass p0
    Lighting false
    AlphaBlendEnable false
    TextureFactor 0xFFFF00FF
    ColorOp[0] SelectArg1
    ColorArg1[0] TFactor
    AlphaOp[0] SelectArg1
    AlphaArg1[0] TFactor
    fixed
