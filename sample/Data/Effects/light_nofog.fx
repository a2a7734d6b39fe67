fx 1
# Bolts and glows: the texture times the vertex colour, added to what lies behind, unlit and never fogged, so that
# a bolt far away still shines. Drawn from both sides and without writing depth, so that crossing glows do not cut
# one another off.
param texture tex0

technique Glow
  pass p0
    Lighting false
    FogEnable false
    ZWriteEnable false
    CullMode None
    AlphaBlendEnable true
    SrcBlend SrcAlpha
    DestBlend One
    ColorOp[0] Modulate
    ColorArg1[0] Texture
    ColorArg2[0] Diffuse
    AlphaOp[0] Modulate
    AlphaArg1[0] Texture
    AlphaArg2[0] Diffuse
    fixed
