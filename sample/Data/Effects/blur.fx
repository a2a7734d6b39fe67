fx 1
# Speed blur: blurs the frame copy towards the screen's middle, weighted by the mask (white at the edges, black in
# the middle) and by how fast the player goes. The result's alpha carries the same weight, so that the composite,
# blended with source alpha over the frame, leaves the middle of the screen sharp.
param texture tex0
param texture tex1
param float SpeedRatio
param int Forward

technique SpeedBlur
  pass p0
    Lighting false
    ZEnable false
    ZWriteEnable false
    CullMode None
    AlphaBlendEnable false
    vertex blur_vs
    fragment blur_fs

vertex blur_vs
out vec2 v_uv;
void main()
{
    gl_Position = fx_Pixel(in_Position);
    v_uv = in_Tex0;
}
end

fragment blur_fs
in vec2 v_uv;
void main()
{
    // Both reads are of level 0, as the implicit level gives here (the copy and the mask the engine hands over have
    // the target's size and one level); naming the level spares the rasterizer its derivatives.
    float weight = textureLod(tex1, v_uv, 0.0).r * clamp(SpeedRatio, 0.0, 1.0);
    // Forward blurs along the rays out of the middle; otherwise the rays point inwards.
    vec2 ray = (v_uv - vec2(0.5)) * (Forward != 0 ? 1.0 : -1.0) * 0.06 * weight;
    // Without weight all eight taps read the same place: one read is the same average, and a software rasterizer
    // leaves the loop as soon as no pixel of its block needs another tap. It runs every branch for every pixel
    // and only leaves a loop where the loop tests, so the test comes after the read: a loop tested first would
    // run one more round of reads for pixels already done.
    int taps = weight > 0.0 ? 8 : 1;
    vec3 sum = vec3(0.0);
    int i = 0;
    do {
        sum += textureLod(tex0, v_uv - ray * (float(i) / 7.0), 0.0).rgb;
        ++i;
    } while (i < taps);
    fx_Color = vec4(sum / float(taps), weight);
}
end
