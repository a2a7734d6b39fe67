fx 1
# The paths' debugging mesh: white lines along the nodes, unlit, on the texture it is given.
param shared float4x4 g_mViewInv
param shared float4 g_vLight = 0 0 -1 1
param shared float4 g_vLightColor = 0 0 0 0
param shared float4 g_vAmbient = 1 1 1 1
param shared float4 g_vCameraPos = 0 0 0 1
param texture tex0

technique Lines
  pass p0
    Lighting false
    vertex test_vs
    fragment test_fs

vertex test_vs
out vec2 v_uv;
out vec4 v_colour;
void main()
{
    gl_Position = fx_Clip(fx_Projection * fx_View * fx_World * vec4(in_Position.xyz, 1.0));
    v_colour = in_Diffuse;
    v_uv = in_Tex0;
}
end

fragment test_fs
in vec2 v_uv;
in vec4 v_colour;
void main()
{
    fx_Color = texture(tex0, v_uv) * v_colour;
}
end
