fx 1
# Particles: the texture times the vertex colour, added to what lies behind, depth-tested but never written, so
# that overlapping sparks and flames brighten each other.
param texture tex0
param float4x4 g_mViewProjection

technique Additive
  pass p0
    Lighting false
    ZEnable true
    ZWriteEnable false
    CullMode None
    AlphaBlendEnable true
    SrcBlend SrcAlpha
    DestBlend One
    vertex particle_vs
    fragment particle_fs

vertex particle_vs
out vec2 v_uv;
out vec4 v_colour;
void main()
{
    gl_Position = fx_Clip(g_mViewProjection * vec4(in_Position.xyz, 1.0));
    v_colour = in_Diffuse;
    v_uv = in_Tex0;
}
end

fragment particle_fs
in vec2 v_uv;
in vec4 v_colour;
void main()
{
    fx_Color = texture(tex0, v_uv) * v_colour;
}
end
