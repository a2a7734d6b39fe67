fx 1
# Bloom, first step: keeps what is brighter than the threshold of the down-scaled frame and darkens the rest, so
# that only lights and bright sky glow. Drawn over the small copy in screen pixels; no blending, the result
# replaces the small target.
param texture tex0

technique BrightPass
  pass p0
    Lighting false
    ZEnable false
    ZWriteEnable false
    CullMode None
    AlphaBlendEnable false
    vertex bright_vs
    fragment bright_fs

vertex bright_vs
out vec2 v_uv;
void main()
{
    gl_Position = fx_Pixel(in_Position);
    v_uv = in_Tex0;
}
end

fragment bright_fs
in vec2 v_uv;
void main()
{
    // The copy has the target's size, so each pixel reads its own texel whole.
    vec3 c = texelFetch(tex0, ivec2(v_uv * vec2(textureSize(tex0, 0))), 0).rgb;
    // The glow is added on top of the frame (source colour squared plus the frame), so mid greys must fall
    // away quickly: only what passes the threshold survives, rescaled to the full range.
    vec3 bright = max(c - vec3(0.8), vec3(0.0)) / 0.2;
    fx_Color = vec4(bright, 1.0);
}
end
