#include "Platform/CClipboardStore.h"

#include <gtest/gtest.h>

#include <string>

using namespace zel;

namespace {

std::vector<std::uint8_t> bytes(std::string_view s)
{
    return {s.begin(), s.end()};
}

} // namespace

TEST(CClipboardStore, ItemsKeepTheirFlavoursInTheOrderPut)
{
    CClipboardStore store;
    EXPECT_TRUE(store.items().empty());

    // "A€" as UTF-16 (little-endian units 0x0041, 0x20AC) and as UTF-8.
    const std::vector<std::uint8_t> utf16 = {0x41, 0x00, 0xAC, 0x20};
    store.putItem({{std::string(kClipboardUTF16Text), utf16},
                   {std::string(kClipboardUTF8Text), bytes("A\xE2\x82\xAC")}});
    store.putItem({{"public.png", bytes("\x89PNG")}});
    store.putItem({{std::string(kClipboardPlainText), bytes("plain")}});

    const std::vector<CClipboardItem> items = store.items();
    ASSERT_EQ(items.size(), 3u);
    ASSERT_EQ(items[0].size(), 2u);
    EXPECT_EQ(items[0][0].type, "public.utf16-plain-text");
    EXPECT_EQ(items[0][0].data, utf16);
    EXPECT_EQ(items[0][1].type, "public.utf8-plain-text");
    EXPECT_EQ(items[0][1].data, bytes("A\xE2\x82\xAC"));
    EXPECT_EQ(items[1][0].type, "public.png");
    EXPECT_EQ(items[2][0].type, "public.plain-text");
    EXPECT_EQ(items[2][0].data, bytes("plain"));

    store.clear();
    EXPECT_TRUE(store.items().empty());
}

TEST(CClipboardStore, GeneralClipboardIsOneStore)
{
    CClipboardStore& general = CClipboardStore::general();
    EXPECT_EQ(&general, &CClipboardStore::general());
    general.clear();
    general.putItem({{std::string(kClipboardUTF8Text), bytes("abc")}});
    EXPECT_EQ(CClipboardStore::general().items().at(0).at(0).data, bytes("abc"));
    general.clear();
}

// A desktop link hears the process's own changes, and a read asks it first;
// what it brings in is no change of the process's.
TEST(CClipboardStore, LinkHearsChangesAndRefreshesReads)
{
    struct Link : CClipboardLink {
        int changes = 0;
        int refreshes = 0;
        void storeChanged() override { ++changes; }
        void refreshStore(CClipboardStore& store) override
        {
            ++refreshes;
            store.replaceFromDesktop({{{std::string(kClipboardUTF8Text), bytes("desktop")}}});
        }
    } link;
    CClipboardStore store;
    EXPECT_EQ(store.setLink(&link), nullptr);
    store.clear();
    store.putItem({{std::string(kClipboardUTF8Text), bytes("ours")}});
    EXPECT_EQ(link.changes, 2);
    EXPECT_EQ(store.heldItems().at(0).at(0).data, bytes("ours"));
    EXPECT_EQ(link.refreshes, 0);
    EXPECT_EQ(store.items().at(0).at(0).data, bytes("desktop"));
    EXPECT_EQ(link.refreshes, 1);
    EXPECT_EQ(link.changes, 2);
    EXPECT_EQ(store.setLink(nullptr), &link);
    store.putItem({{"public.png", bytes("x")}});
    EXPECT_EQ(store.items().size(), 2u);
    EXPECT_EQ(link.changes, 2);
}
