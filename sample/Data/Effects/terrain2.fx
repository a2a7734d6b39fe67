fx 1
# The terrain: the level's colour map stretched once over the whole level (first texture coordinates) times a
# detail map repeated every few units (second coordinates), lit by the sun and the ambient colour.
param shared float4x4 g_mViewInv
param shared float4 g_vLight = 0 0 -1 1
param shared float4 g_vLightColor = 0 0 0 0
param shared float4 g_vAmbient = 1 1 1 1
param shared float4 g_vCameraPos = 0 0 0 1
param texture tex0
param texture tex1

technique Terrain
  pass p0
    Lighting false
    vertex terrain_vs
    fragment terrain_fs

vertex terrain_vs
out vec2 v_colourUv;
out vec2 v_detailUv;
out vec4 v_colour;
void main()
{
    vec4 world = fx_World * vec4(in_Position.xyz, 1.0);
    gl_Position = fx_Clip(fx_Projection * fx_View * world);
    vec3 n = mat3(fx_World) * in_Normal;
    vec3 l = g_vLight.xyz;
    float lit = (dot(n, n) > 0.0 && dot(l, l) > 0.0) ? max(dot(normalize(n), -normalize(l)), 0.0) : 0.0;
    v_colour = in_Diffuse * vec4(clamp(g_vAmbient.rgb + g_vLightColor.rgb * lit, 0.0, 1.0), 1.0);
    v_colourUv = in_Tex0;
    v_detailUv = in_Tex1;
}
end

fragment terrain_fs
in vec2 v_colourUv;
in vec2 v_detailUv;
in vec4 v_colour;
void main()
{
    fx_Color = texture(tex0, v_colourUv) * texture(tex1, v_detailUv) * 2.0 * v_colour;
}
end
