fx 1
# The sky's second effect: the dome lit plainly, texture times vertex colour, for skies that ask for it.
param texture tex0

technique Light
  pass p0
    Lighting false
    ZEnable true
    ZWriteEnable true
    CullMode None
    ColorOp[0] Modulate
    ColorArg1[0] Texture
    ColorArg2[0] Diffuse
    fixed
