fx 1
# Stands in for any effect file that is missing: the first texture times the vertex colour, lit by the sun and the
# ambient colour. The five shared values are the ones the frame sets once on the first effect loaded with
# ",shared"; declaring them shared here lets a stand-in for a shared effect see them too.
param shared float4x4 g_mViewInv
param shared float4 g_vLight = 0 0 -1 1
param shared float4 g_vLightColor = 0 0 0 0
param shared float4 g_vAmbient = 1 1 1 1
param shared float4 g_vCameraPos = 0 0 0 1
param texture tex0

technique Textured
  pass p0
    Lighting false
    vertex simple_vs
    fragment simple_fs

# Positions go through the device's world, view and projection, which the frame sets for batched geometry
# (world = the layer's matrix) and for objects drawn one by one (world = the object's matrix) alike.
vertex simple_vs
out vec2 v_uv;
out vec4 v_colour;
void main()
{
    vec4 world = fx_World * vec4(in_Position.xyz, 1.0);
    gl_Position = fx_Clip(fx_Projection * fx_View * world);
    vec3 n = mat3(fx_World) * in_Normal;
    vec3 l = g_vLight.xyz;
    float lit = (dot(n, n) > 0.0 && dot(l, l) > 0.0) ? max(dot(normalize(n), -normalize(l)), 0.0) : 0.0;
    v_colour = in_Diffuse * vec4(clamp(g_vAmbient.rgb + g_vLightColor.rgb * lit, 0.0, 1.0), 1.0);
    v_uv = in_Tex0;
}
end

fragment simple_fs
in vec2 v_uv;
in vec4 v_colour;
void main()
{
    fx_Color = texture(tex0, v_uv) * v_colour;
}
end
