// What the album drop-down's and the album list's tests share: a library of two albums written by
// the test, on the preview fixture's key window and virtual clock.
#pragma once

#include "picker/JZQPAlbumCell.h"
#include "picker/JZQPPreviewFixture_test.h"
#include "platform/uikit/UITableView.h"

#include <string>

class JZQPAlbumFixture : public JZQPPreviewFixture {
protected:
    // Photos p0... in the roll ("Recents"), p1 and p3 also in "Trips"; the newest photo is portrait,
    // the others landscape, so the two albums' posters differ in shape.
    void writeAlbums(size_t count = 6)
    {
        std::string assets;
        for (size_t i = 0; i < count; ++i) {
            std::string id = "p" + std::to_string(i);
            bool newest = i + 1 == count;
            photos.writeJPEG(id + ".jpg", newest ? 48 : 64, newest ? 64 : 48);
            assets += (assets.empty() ? "" : ",") + std::string(R"({"id": ")") + id + R"(", "file": ")" + id
                + R"(.jpg"})";
        }
        photos.writeManifest(R"({"assets": [)" + assets
            + R"(], "albums": [{"id": "roll", "type": 2, "subtype": 209, "title": "Recents"},)"
            + R"({"id": "trips", "type": 1, "subtype": 2, "title": "Trips", "ids": ["p1", "p3"]}]})");
        loadLibrary();
    }

    // Every album row `table` shows has its poster.
    static bool postersShown(const UITableView& table)
    {
        for (auto& cell : table.visibleCells()) {
            auto row = rt::dynamicCast<JZQPAlbumCell>(cell);
            if (row && !row->posterImageView()->image())
                return false;
        }
        return true;
    }
};
