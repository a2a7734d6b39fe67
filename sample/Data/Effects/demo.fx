fx 1
# The demo scene's boxes: the first texture times the vertex colour, unlit. Positions are already in world space
# (batched geometry), so the frame's view-projection product places them.
param texture tex0
param float4x4 g_mViewProjection

technique Unlit
  pass p0
    Lighting false
    ZEnable true
    ZWriteEnable true
    CullMode None
    AlphaBlendEnable false
    vertex demo_vs
    fragment demo_fs

vertex demo_vs
out vec2 v_uv;
out vec4 v_colour;
void main()
{
    gl_Position = fx_Clip(g_mViewProjection * vec4(in_Position.xyz, 1.0));
    v_colour = in_Diffuse;
    v_uv = in_Tex0;
}
end

fragment demo_fs
in vec2 v_uv;
in vec4 v_colour;
void main()
{
    fx_Color = texture(tex0, v_uv) * v_colour;
}
end
