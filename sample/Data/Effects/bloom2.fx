fx 1
# Bloom, second step: spreads the bright pass with a 9-tap blur of the small copy in both directions, which is what
# the frame later adds on top of itself. The taps fall on texel centres, two texels apart, so they are read as
# whole texels: the values a filtered read gives there, for a fraction of its cost on a software rasterizer.
param texture tex0

technique Spread
  pass p0
    Lighting false
    ZEnable false
    ZWriteEnable false
    CullMode None
    AlphaBlendEnable false
    vertex spread_vs
    fragment spread_fs

vertex spread_vs
out vec2 v_uv;
void main()
{
    gl_Position = fx_Pixel(in_Position);
    v_uv = in_Tex0;
}
end

fragment spread_fs
in vec2 v_uv;
void main()
{
    // The copy's texel under this pixel (both are 512 x 384); weights of a binomial kernel summing to 1. Taps
    // past the edge read the edge texel, as the clamped sampler would.
    ivec2 size = textureSize(tex0, 0);
    ivec2 centre = ivec2(v_uv * vec2(size));
    float w[5] = float[5](0.2270, 0.1945, 0.1216, 0.0540, 0.0162);
    vec3 total = vec3(0.0);
    for (int x = -4; x <= 4; ++x)
        for (int y = -4; y <= 4; ++y)
            total += texelFetch(tex0, clamp(centre + 2 * ivec2(x, y), ivec2(0), size - 1), 0).rgb * w[abs(x)] *
                     w[abs(y)];
    fx_Color = vec4(total / 0.9347, 1.0);
}
end
