fx 1
# Ground spots: the texture times the vertex colour, blended over the ground by their alpha and never written to
# depth, so that they lie on the surface without hiding each other.
param texture tex0
param float4x4 g_mViewProjection

technique Blended
  pass p0
    Lighting false
    ZEnable true
    ZWriteEnable false
    CullMode None
    AlphaBlendEnable true
    SrcBlend SrcAlpha
    DestBlend InvSrcAlpha
    vertex spot_vs
    fragment spot_fs

vertex spot_vs
out vec2 v_uv;
out vec4 v_colour;
void main()
{
    gl_Position = fx_Clip(g_mViewProjection * vec4(in_Position.xyz, 1.0));
    v_colour = in_Diffuse;
    v_uv = in_Tex0;
}
end

fragment spot_fs
in vec2 v_uv;
in vec4 v_colour;
void main()
{
    fx_Color = texture(tex0, v_uv) * v_colour;
}
end
