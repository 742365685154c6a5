#include "Vst3WindowHost.h"
#include "Vst3DirectHost.h"

#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace quarnel::test
{
using namespace Steinberg;

namespace
{
constexpr DWORD frameStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
constexpr const wchar_t* windowClass = L"QuarnelVst3WindowHost";

LRESULT CALLBACK windowProcedure (HWND, UINT, WPARAM, LPARAM);

void registerWindowClass()
{
    static const bool registered = [] {
        WNDCLASSEXW c {};
        c.cbSize = sizeof (c);
        c.lpfnWndProc = windowProcedure;
        c.hInstance = GetModuleHandleW (nullptr);
        c.hCursor = LoadCursor (nullptr, IDC_ARROW);
        c.hbrBackground = static_cast<HBRUSH> (GetStockObject (BLACK_BRUSH));
        c.lpszClassName = windowClass;
        return RegisterClassExW (&c) != 0;
    }();
    (void) registered;
}
} // namespace

struct Vst3WindowHost::Impl : public IPlugFrame
{
    ~Impl()
    {
        // The view goes before the window it sits in, and the plug-in after both, as a
        // host closes an editor.
        if (view != nullptr)
        {
            if (attached)
                view->removed();

            view->setFrame (nullptr);
            view->release();
        }

        if (hwnd != nullptr)
        {
            SetWindowLongPtrW (hwnd, GWLP_USERDATA, 0);
            DestroyWindow (hwnd);
        }

        plugin.reset();
    }

    tresult PLUGIN_API queryInterface (const TUID queried, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (queried, IPlugFrame::iid) || FUnknownPrivate::iidEqual (queried, FUnknown::iid))
        {
            *obj = static_cast<IPlugFrame*> (this);
            return kResultOk;
        }

        *obj = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return 1000; }
    uint32 PLUGIN_API release() override { return 1000; }

    // The view asks for a size: the window's client area takes it, then the view is
    // told (onSize), once.
    tresult PLUGIN_API resizeView (IPlugView* from, ViewRect* newSize) override
    {
        if (from != view || newSize == nullptr || newSize->getWidth() <= 0 || newSize->getHeight() <= 0)
            return kInvalidArgument;

        if (resizing)
            return kResultFalse;

        resizing = true;
        setClientSize (newSize->getWidth(), newSize->getHeight());
        resizing = false;
        ViewRect r { 0, 0, newSize->getWidth(), newSize->getHeight() };
        view->onSize (&r);
        return kResultTrue;
    }

    void setClientSize (int width, int height)
    {
        RECT r { 0, 0, width, height };
        AdjustWindowRectEx (&r, frameStyle, FALSE, 0);
        SetWindowPos (hwnd, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    // The user sized the window: the view takes its client area.
    void clientResized (int width, int height)
    {
        if (resizing || view == nullptr || ! attached || width <= 0 || height <= 0)
            return;

        ViewRect r { 0, 0, width, height };
        view->onSize (&r);
    }

    bool open (const std::string& bundle, int x, int y)
    {
        plugin = std::make_unique<Vst3DirectHost> (bundle);

        if (! plugin->loaded())
            return fail (plugin->error());

        view = plugin->controller().createView (Vst::ViewType::kEditor);

        if (view == nullptr)
            return fail ("the controller made no editor view");

        if (view->isPlatformTypeSupported (kPlatformTypeHWND) != kResultTrue)
            return fail ("the view takes no HWND");

        ViewRect size;

        if (view->getSize (&size) != kResultOk || size.getWidth() <= 0 || size.getHeight() <= 0)
            return fail ("the view gave no size");

        view->setFrame (this);
        registerWindowClass();
        RECT r { 0, 0, size.getWidth(), size.getHeight() };
        AdjustWindowRectEx (&r, frameStyle, FALSE, 0);
        hwnd = CreateWindowExW (0, windowClass, L"Editor", frameStyle, x, y, r.right - r.left, r.bottom - r.top,
                                nullptr, nullptr, GetModuleHandleW (nullptr), nullptr);

        if (hwnd == nullptr)
            return fail ("CreateWindowEx failed: " + std::to_string (GetLastError()));

        SetWindowLongPtrW (hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR> (this));

        if (view->attached (hwnd, kPlatformTypeHWND) != kResultOk)
            return fail ("the view did not attach to the window");

        attached = true;
        ShowWindow (hwnd, SW_SHOWNORMAL);
        UpdateWindow (hwnd);
        return true;
    }

    bool fail (const std::string& why)
    {
        error = why;
        return false;
    }

    std::unique_ptr<Vst3DirectHost> plugin;
    IPlugView* view = nullptr;
    HWND hwnd = nullptr;
    bool attached = false, resizing = false, closeAsked = false;
    std::string error;
};

namespace
{
LRESULT CALLBACK windowProcedure (HWND hwnd, UINT message, WPARAM w, LPARAM l)
{
    auto* host = reinterpret_cast<Vst3WindowHost::Impl*> (GetWindowLongPtrW (hwnd, GWLP_USERDATA));

    if (host != nullptr)
    {
        switch (message)
        {
            case WM_SIZE:
                host->clientResized (LOWORD (l), HIWORD (l));
                return 0;

            case WM_CLOSE:
                host->closeAsked = true; // the owner closes the host, and so the window
                return 0;

            default:
                break;
        }
    }

    return DefWindowProcW (hwnd, message, w, l);
}
} // namespace

Vst3WindowHost::Vst3WindowHost (const std::string& bundle, int x, int y) : impl (std::make_unique<Impl>())
{
    if (! impl->open (bundle, x, y) && impl->error.empty())
        impl->error = "the editor did not open";
}

Vst3WindowHost::~Vst3WindowHost() = default;

bool Vst3WindowHost::open() const noexcept { return impl->error.empty(); }
const std::string& Vst3WindowHost::error() const noexcept { return impl->error; }
void* Vst3WindowHost::window() const noexcept { return impl->hwnd; }
bool Vst3WindowHost::closeAsked() const noexcept { return impl->closeAsked; }

Vst3WindowHost::Point Vst3WindowHost::editorOrigin() const
{
    POINT p { 0, 0 };

    if (impl->hwnd != nullptr)
        ClientToScreen (impl->hwnd, &p);

    return { (int) p.x, (int) p.y };
}

Vst3WindowHost::Point Vst3WindowHost::editorSize() const
{
    RECT r {};

    if (impl->hwnd != nullptr)
        GetClientRect (impl->hwnd, &r);

    return { (int) (r.right - r.left), (int) (r.bottom - r.top) };
}

} // namespace quarnel::test
