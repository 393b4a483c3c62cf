// Text with inline mark-up, as a text view lays it out and edits it: the
// bytes (UTF-8) become a paragraph laid out wrapped or not, in one of the
// four alignments, at scale 1 or 2, as a password or behind an active
// prefix, and are pasted into an editor, which then copies, deletes, undoes
// and moves its caret; the same text is measured as a caption. Image tags
// find a small image set (with the rule "HR" and the chip "Color") under
// "is.button" of a shared tree made here. The selector byte chooses the
// settings.
#include "Core/App/Clipboard.h"
#include "Core/Objects/Object.h"
#include "Core/Memory/PoolAllocator.h"
#include "Core/Text/StringList.h"
#include "Core/Text/StringUtils.h"
#include "Other/Font.h"
#include "Platform/WindowInput.h"
#include "UI/Text/CaptionTextRun.h"
#include "UI/Resources/FontObject.h"
#include "UI/Resources/ImageSetObject.h"
#include "UI/Text/TextWrapper.h"
#include "fuzz/FuzzRegistry.h"
#include "fuzz/FuzzSupport.h"

#include <cstdint>
#include <vector>

namespace {

using namespace dax;

struct Owner : CTextWrapperOwner {
    double scale = 1.0;
    double textLayoutScale() override { return scale; }
    void repaintTextRect(const ViewRect&) override { }
    void repaintAllText() override { }
    void queueTextRelayout() override { }
};

CImage* blockImage(int32_t width, int32_t height, double advance, int32_t offsetY)
{
    std::vector<uint8_t> pixels(size_t(width) * height, 200);
    // Layers are pooled blocks: the image frees them so.
    auto* layer = new (poolAlloc(sizeof(CImageLayer))) CImageLayer();
    layer->setup(0, width, height, 0, offsetY, 2.0, advance, 0, 0, 0, 1, 255, pixels.data(), 8);
    byteBufAssign(layer->data, pixels.data(), uint32_t(pixels.size()));
    auto* image = new CImage;
    image->layers.append(layer);
    return image;
}

// A font of the printable codes and 164 (advance 7.5 units), and a shared
// tree with the image set "is.button" (ranges "HR" and "Color").
struct Fixture {
    Fixture()
    {
        daxfuzz::ensureRegistry();
        CObject* shared = sharedTreeRoot();
        CObject* folder = nullptr;
        CObject* set = nullptr;
        freeErrorChain(shared->addChild(folder, CString("core:object"), CString("is"), false));
        if (folder)
            freeErrorChain(folder->addChild(set, CString("imageset"), CString("button"), false));
        if (auto* object = dynamic_cast<CImageSetObject*>(set)) {
            object->imageSet = new CImageSet;
            object->imageSet->setImage(0, blockImage(128, 2, 0.0, 0));
            object->imageSet->setImage(1, blockImage(24, 24, 0.0, -24));
            object->imageSet->findOrAddRange(CString("HR")) = CImageSetRange {0, 0};
            object->imageSet->findOrAddRange(CString("Color")) = CImageSetRange {1, 1};
        }
        fonts = new CFontObject;
        fonts->styles.resize(kFontStyleCount);
        for (int32_t i = 0; i < kFontStyleCount; ++i)
            fonts->styles.append(nullptr);
        auto* font = new CFont;
        for (int32_t c = 32; c < 127; ++c)
            font->setImage(c, blockImage(12, 20, 15.0, -20));
        font->setImage(164, blockImage(12, 20, 15.0, -20));
        font->ascent = 10.0;
        font->descent = 3.0;
        font->height = 14.0;
        fonts->styles[kFontStyleRegular] = font;
    }
    CFontObject* fonts = nullptr;
};

void key(CTextWrapper& w, int32_t code, bool command = false, bool shift = false)
{
    bool finished = false;
    w.handleKey(code, command, shift, finished);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace dax::platform;
    static Fixture fixture;
    const daxfuzz::Split in = daxfuzz::splitSelector(data, size);
    CString text;
    strAssignUtf8Len(text, in.data, int32_t(in.size));

    Owner owner;
    owner.scale = (in.selector & 1) ? 2.0 : 1.0;
    CTextWrapper layout(&owner);
    freeErrorChain(layout.setFontObject(fixture.fonts));
    layout.setTextWrapped((in.selector & 2) != 0);
    layout.setTextAlignment(TextAlignment((in.selector >> 2) & 3));
    layout.setViewWidth(double(20 + (in.selector >> 4) * 40));
    layout.isPassword = (in.selector & 0x40) != 0;
    layout.activeParagraphPrefix = CString("[IMG=is.button#Color] ");
    layout.addParagraph(text);
    layout.addParagraph(CString(CTextWrapper::kSeparatorText));
    if (in.selector & 0x80) {
        layout.setVerticalAlignment(TextAlignmentV::centre);
        layout.setAvailableHeight(50.0);
        layout.setActiveParagraph(0);
    }
    double width = 0.0, height = 0.0;
    layout.getTextSize(width, height);
    for (double y = -10.0; y < height + 10.0; y += 7.0) {
        layout.lineAt(false, y);
        layout.trackPointer(true, 15.0, y);
    }
    CStringList lines;
    layout.dump(lines);

    // Pasted into an editor and edited.
    Owner editorOwner;
    CTextWrapper editor(&editorOwner);
    freeErrorChain(editor.setFontObject(fixture.fonts));
    editor.setViewWidth(200.0);
    editor.setTextWrapped((in.selector & 2) != 0);
    editor.maxParagraphLength = (in.selector & 0x20) ? 40 : 0;
    editor.addParagraph(CString("ab"));
    editor.setPosition(0, 1, editor.caret, false, true, false);
    editor.collapseSelection(false);
    setClipboardText(text);
    key(editor, kKeyPaste);
    key(editor, kKeyLeft, true, true);
    key(editor, kKeyUp, false, true);
    key(editor, kKeyCopy);
    key(editor, kKeyBackspace);
    key(editor, kKeyPaste);
    key(editor, kKeyUndo);
    key(editor, kKeyRedo);
    key(editor, kKeySelectAll);
    key(editor, kKeyCut);
    key(editor, ' ');
    key(editor, kKeyUndo);
    key(editor, kKeyEnd, true);
    key(editor, kKeyEnter);

    // The same text as a caption.
    CCaptionTextRun caption;
    caption.font = fixture.fonts;
    caption.text = text;
    caption.scale = owner.scale;
    caption.measure(width, height, (in.selector & 4) != 0);
    return 0;
}
