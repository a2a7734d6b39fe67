fx 1
# Bloom, second step: spreads the bright pass with a 9 x 9-tap blur of the small picture, which is what the frame
# later adds on top of itself. The kernel is the product of one 9-tap row and one 9-tap column, so it is applied
# as a row pass and then a column pass over the row pass's result: 18 reads a pixel instead of 81, and the same
# glow up to the rounding of the picture in between. The taps fall on texel centres, two texels apart, so they
# are read as whole texels: the values a filtered read gives there, for a fraction of its cost on a software
# rasterizer.
param texture tex0

technique Spread
  pass rows
    Lighting false
    ZEnable false
    ZWriteEnable false
    CullMode None
    AlphaBlendEnable false
    vertex spread_vs
    fragment rows_fs
  pass columns
    Lighting false
    ZEnable false
    ZWriteEnable false
    CullMode None
    AlphaBlendEnable false
    vertex spread_vs
    fragment columns_fs

vertex spread_vs
out vec2 v_uv;
void main()
{
    gl_Position = fx_Pixel(in_Position);
    v_uv = in_Tex0;
}
end

# The picture's texel under this pixel (both are 512 x 384); weights of a binomial kernel. Taps past the edge
# read the edge texel, as the clamped sampler would. The row pass keeps its sum below 1 (the row weights sum to
# 0.9996), so the picture in between clips nothing; the column pass scales the whole kernel's sum to 1.
fragment rows_fs
in vec2 v_uv;
void main()
{
    ivec2 size = textureSize(tex0, 0);
    ivec2 centre = ivec2(v_uv * vec2(size));
    float w[5] = float[5](0.2270, 0.1945, 0.1216, 0.0540, 0.0162);
    vec3 total = vec3(0.0);
    for (int x = -4; x <= 4; ++x)
        total += texelFetch(tex0, ivec2(clamp(centre.x + 2 * x, 0, size.x - 1), centre.y), 0).rgb * w[abs(x)];
    fx_Color = vec4(total, 1.0);
}
end

fragment columns_fs
in vec2 v_uv;
void main()
{
    ivec2 size = textureSize(tex0, 0);
    ivec2 centre = ivec2(v_uv * vec2(size));
    float w[5] = float[5](0.2270, 0.1945, 0.1216, 0.0540, 0.0162);
    vec3 total = vec3(0.0);
    for (int y = -4; y <= 4; ++y)
        total += texelFetch(tex0, ivec2(centre.x, clamp(centre.y + 2 * y, 0, size.y - 1)), 0).rgb * w[abs(y)];
    fx_Color = vec4(total / 0.9347, 1.0);
}
end
