fx 1
# A racer's ground shadow: the car's shadow texture darkening the road under it. The texture's alpha times the
# vertex colour's decides how dark; nothing is lit and no depth is written, so the road and what lies on it still
# show through the blot's edges.
param texture tex0

technique Shadow
  pass p0
    Lighting false
    ZEnable true
    ZWriteEnable false
    CullMode None
    AlphaBlendEnable true
    SrcBlend SrcAlpha
    DestBlend InvSrcAlpha
    vertex shadow_vs
    fragment shadow_fs

vertex shadow_vs
out vec2 v_uv;
out vec4 v_colour;
void main()
{
    gl_Position = fx_Clip(fx_Projection * fx_View * fx_World * vec4(in_Position.xyz, 1.0));
    v_colour = in_Diffuse;
    v_uv = in_Tex0;
}
end

fragment shadow_fs
in vec2 v_uv;
in vec4 v_colour;
void main()
{
    fx_Color = texture(tex0, v_uv) * v_colour;
}
end
