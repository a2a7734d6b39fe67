fx 1
# Bloom, second step: spreads the bright pass with a 9-tap blur of the small copy in both directions, which is what
# the frame later adds on top of itself.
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
    // Texel steps of the 512 x 384 copy; weights of a binomial kernel summing to 1.
    vec2 texel = vec2(1.0 / 512.0, 1.0 / 384.0) * 2.0;
    float w[5] = float[5](0.2270, 0.1945, 0.1216, 0.0540, 0.0162);
    vec3 total = vec3(0.0);
    for (int x = -4; x <= 4; ++x)
        for (int y = -4; y <= 4; ++y)
            total += texture(tex0, v_uv + vec2(float(x), float(y)) * texel).rgb * w[abs(x)] * w[abs(y)];
    fx_Color = vec4(total / 0.9347, 1.0);
}
end
