#include "shell/PGNWindow.h"

PGNWindow::~PGNWindow()
{
    // Its own state goes before the frame's teardown runs.
    if (m_options)
        m_options->removeAllObjects();
    m_options = nullptr;
    m_callbakcId = nullptr;
    m_pageInStyle = nullptr;
}

RT_IMPLEMENT(PGNWindow)
{
    cls.field<&PGNWindow::m_options>("options", rt::Ownership::Strong);
    cls.field<&PGNWindow::m_pageInStyle>("pageInStyle", rt::Ownership::Copy);
    cls.field<&PGNWindow::m_callbakcId>("callbakcId", rt::Ownership::Copy);
    cls.field<&PGNWindow::m_pSubViewDict>("m_pSubViewDict", rt::Ownership::Strong);
}
