/*
 * Builds a form's components and keeps its image boxes in one stacking list, bottom to top, which
 * raising reorders and hit testing reads from its end.
 */
#include "Controls.h"

#include <algorithm>

void TImage::BringToFront()
{
    m_parent.BringToFront(*this);
}

TForm::~TForm() = default;

TImage* TForm::CreateImage(std::string name)
{
    auto image = std::make_unique<TImage>(*this);
    image->Name = std::move(name);
    // Stays valid as m_components grows, since only the owning pointers move.
    TImage* raw = image.get();
    m_components.push_back(std::move(image));
    m_stacking.push_back(raw);
    return raw;
}

TTimer* TForm::CreateTimer(std::string name)
{
    auto timer = std::make_unique<TTimer>();
    timer->Name = std::move(name);
    TTimer* raw = timer.get();
    m_components.push_back(std::move(timer));
    m_timers.push_back(raw);
    return raw;
}

void TForm::BringToFront(TImage& image)
{
    auto it = std::find(m_stacking.begin(), m_stacking.end(), &image);
    // Keeps the others in order: raising A in A, B, C gives B, C, A.
    if (it != m_stacking.end())
        std::rotate(it, it + 1, m_stacking.end());
}

TImage* TForm::ImageAt(int32_t x, int32_t y) const
{
    for (auto it = m_stacking.rbegin(); it != m_stacking.rend(); ++it) {
        // Tests the whole box, even where its picture leaves it unpainted.
        if ((*it)->BoundsRect().Contains(x, y))
            return *it;
    }
    return nullptr;
}
