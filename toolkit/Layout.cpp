/*
 * Decodes a stored picture once and shares the result, keyed by the address of its bytes.
 */
#include "Layout.h"

std::shared_ptr<const TGraphic> PictureLoader::Load(const StoredPicture& stored)
{
    auto& decoded = m_decoded[stored.Bytes];
    if (!decoded) {
        auto graphic = CreateGraphic(stored.ClassName);
        graphic->LoadFromMemory({ stored.Bytes, stored.Size });
        if (graphic->Empty())
            throw EPictureError(std::string(stored.ClassName) + ": the picture is empty");
        // Set only after the checks, so a throw leaves a null entry and the next call decodes
        // again.
        decoded = std::move(graphic);
    }
    return decoded;
}
