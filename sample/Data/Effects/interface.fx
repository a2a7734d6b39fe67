fx 1
# Interface screens and fonts: colour and alpha from the texture alone (window and glyph vertices carry no
# colour), placed in screen pixels by the layer's 2D camera, blended over whatever is there and never tested against
# or written to depth. Point filtering keeps texels sharp on pixel-aligned quads.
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
    MinFilter[0] Point
    MagFilter[0] Point
    MipFilter[0] None
    fixed
