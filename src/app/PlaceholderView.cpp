#include "app/PlaceholderView.h"

#include <QFile>

#include "app/AppGlobals.h"
#include "app/ConfigurationAccess.h"
#include "app/TAV_KonfigApp.h"

CPlaceholderView::CPlaceholderView(CTAV_KonfigApp& app) : m_app(app)
{
    setAlignment(Qt::AlignCenter);
}

CPlaceholderView::~CPlaceholderView()
{
    appconfig::DestroyConfiguration();
}

void CPlaceholderView::OnInitialUpdate()
{
    if (m_initialised)
        return;
    m_initialised = true;
    // First initial update: open the override or start file (an empty name
    // opens nothing), else start with an empty configuration.
    const std::string& path = InConfigureAndExitMode() ? g_strOverrideConfigPath : g_strStartFile;
    bool opened = false;
    if (!path.empty())
        opened = m_app.OpenDocumentFile(QFile::decodeName(QByteArray::fromStdString(path)));
    if (!opened)
        appconfig::EnsureConfiguration();
}
