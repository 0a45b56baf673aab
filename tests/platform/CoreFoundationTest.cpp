/*
 * Checks the Core Foundation layer on two points. A dictionary built with the CFType callbacks
 * retains the values it holds, looks keys up by content and releases its values when freed. String
 * conversion to ASCII refuses bytes outside ASCII and needs room for the NUL.
 */
#include <gtest/gtest.h>

#include "platform/cf/CoreFoundation.h"

TEST(CoreFoundation, DictionaryRetainsWhatItHoldsAndReleasesItWhenFreed) {
    const uint8_t bytes[] = {1, 2, 3};
    CFDataRef data = CFDataCreate(nullptr, bytes, 3);
    CFMutableDictionaryRef dict = CFDictionaryCreateMutable(
        nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    CFDictionarySetValue(dict, CFSTR("PluginState"), data);
    // One count comes from CFDataCreate and one from the dictionary's value callbacks.
    EXPECT_EQ(CFGetRetainCount(data), 2);

    // Keys compare by content, not by address.
    CFStringRef key = CFStringCreateWithCString(nullptr, "PluginState", kCFStringEncodingASCII);
    EXPECT_EQ(CFDictionaryGetValue(dict, key), data);
    CFRelease(key);

    CFDictionarySetValue(dict, CFSTR("PluginState"),
                         data); // same value again: no leak, no early free
    // Replacing the value with itself leaves the retain count at 2 and the entry count at 1.
    EXPECT_EQ(CFGetRetainCount(data), 2);
    EXPECT_EQ(CFDictionaryGetCount(dict), 1);

    CFRelease(dict);
    EXPECT_EQ(CFGetRetainCount(data), 1);
    EXPECT_EQ(CFDataGetLength(data), 3);
    CFRelease(data);
}

TEST(CoreFoundation, AsciiConversionRefusesBytesAboveSeventyF) {
    // The é is the two UTF-8 bytes C3 A9, both above 0x7F.
    CFStringRef utf8 = CFStringCreateWithCString(nullptr, "Caf\xC3\xA9", kCFStringEncodingUTF8);
    ASSERT_NE(utf8, nullptr);
    char buffer[128];
    EXPECT_FALSE(CFStringGetCString(utf8, buffer, sizeof buffer, kCFStringEncodingASCII));
    EXPECT_TRUE(CFStringGetCString(utf8, buffer, sizeof buffer, kCFStringEncodingUTF8));
    EXPECT_EQ(CFStringCreateWithCString(nullptr, "Caf\xC3\xA9", kCFStringEncodingASCII), nullptr);
    CFRelease(utf8);

    CFStringRef ascii = CFStringCreateWithCString(nullptr, "Finale", kCFStringEncodingASCII);
    EXPECT_FALSE(
        CFStringGetCString(ascii, buffer, 6, kCFStringEncodingASCII)); // no room for the NUL
    EXPECT_TRUE(CFStringGetCString(ascii, buffer, 7, kCFStringEncodingASCII));
    EXPECT_STREQ(buffer, "Finale");
    CFRelease(ascii);
}
