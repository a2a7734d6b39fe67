fx 1
# The renderer's shadow material (layer 16): geometry flattened onto the ground by the layer's shadow matrix,
# drawn as a translucent dark area that writes no depth, so what is drawn later on the ground still shows.
technique Shadow
  pass p0
    Lighting false
    ZWriteEnable false
    AlphaBlendEnable true
    SrcBlend SrcAlpha
    DestBlend InvSrcAlpha
    TextureFactor 0x80000000
    ColorOp[0] SelectArg1
    ColorArg1[0] TFactor
    AlphaOp[0] SelectArg1
    AlphaArg1[0] TFactor
    fixed
