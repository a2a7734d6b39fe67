// The video libraries are loaded on the first video: every function the decoder calls must be found there.

#include "Platform/Video/CodecLibrary.h"

#include <gtest/gtest.h>

TEST(CodecLibrary, FindsEveryFunctionTheDecoderCallsAndLoadsOnce)
{
    const CodecLibrary* codecs = LoadCodecLibrary();
    ASSERT_NE(nullptr, codecs);
#define VX_EXPECT_FOUND(name) EXPECT_NE(nullptr, reinterpret_cast<void*>(codecs->name)) << #name;
    VX_CODEC_FUNCTIONS(VX_EXPECT_FOUND)
#undef VX_EXPECT_FOUND
    EXPECT_EQ(codecs, LoadCodecLibrary());
    EXPECT_EQ(codecs, &Codecs());
}
