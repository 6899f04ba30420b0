#pragma once

// A page of the main window with a show handler: the main window's navigation
// runs it each time the page becomes the visible one (never for a spontaneous
// show, such as a restored window).
class ShownPage
{
public:
    virtual ~ShownPage() = default;
    // Runs the page's given show handler (TabSheet1Show, …).
    virtual void pageShown() = 0;
};
