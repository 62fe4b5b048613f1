#include "platform/NetworkModule.h"

#include "platform/NetworkModuleInterface.h"
#include "platform/TransportErrors.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QCoroSignal>
#include <QEvent>
#include <QTimer>
#include <QWindow>

NetworkModule& NetworkModule::instance()
{
    // Never destroyed: requests may still reach it while the application object goes away.
    static NetworkModule* const module = new NetworkModule(defaultPath());
    return *module;
}

QString NetworkModule::defaultPath()
{
    // The build puts the library beside the executable; nothing else is searched.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/libtessaline-network.so");
}

NetworkModule::NetworkModule(QString path, QObject* parent)
    : QObject(parent)
    , m_library(std::move(path))
{
    // Every symbol is bound at the load: a library that does not fit this executable fails there,
    // with a message, instead of at its first call.
    m_library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
}

void NetworkModule::holdUntilFirstFrame(std::chrono::milliseconds timeout)
{
    if (m_tried || m_held)
        return;
    m_held = true;
    QCoreApplication::instance()->installEventFilter(this);
    QTimer::singleShot(timeout, this, &NetworkModule::release);
}

bool NetworkModule::eventFilter(QObject* watched, QEvent* event)
{
    // A window's first expose paints it before the event returns; the load waits until the event
    // loop has nothing left to do, so that the frame has also gone out to the window system.
    if (m_held && !m_exposed && event->type() == QEvent::Expose && watched->isWindowType()
        && static_cast<QWindow*>(watched)->isExposed()) {
        m_exposed = true;
        connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
                &NetworkModule::release, Qt::SingleShotConnection);
    }
    return QObject::eventFilter(watched, event);
}

void NetworkModule::release()
{
    if (m_held)
        load();
}

void NetworkModule::load()
{
    if (m_held) {
        m_held = false;
        QCoreApplication::instance()->removeEventFilter(this);
    }
    if (m_tried)
        return;
    m_tried = true;
    using Entry = const NetworkModuleInterface* (*)();
    const auto entry = m_library.load() ? reinterpret_cast<Entry>(m_library.resolve(networkModuleEntry)) : nullptr;
    const NetworkModuleInterface* const interface = entry ? entry() : nullptr;
    if (!interface) {
        m_error = tr("The network component could not be loaded: %1").arg(m_library.errorString());
    } else if (interface->version != NetworkModuleInterface::currentVersion || !interface->transport
               || !interface->listener) {
        m_error = tr("The network component does not belong to this version of Tessaline.");
    } else {
        m_transport = interface->transport();
        m_listener = interface->listener;
    }
    Q_EMIT loaded();
}

QCoro::Task<> NetworkModule::ready()
{
    if (!m_held)
        load();
    if (!m_tried)
        co_await qCoro(this, &NetworkModule::loaded);
}

std::unique_ptr<CallbackListener> NetworkModule::listener()
{
    load();
    return std::unique_ptr<CallbackListener>(m_listener ? m_listener() : nullptr);
}

Transport defaultTransport()
{
    return [](HttpRequest request) -> QCoro::Task<HttpResponse> {
        NetworkModule& module = NetworkModule::instance();
        co_await module.ready();
        if (!module.transport())
            throw TransportError(TransportError::Kind::Other, module.error());
        co_return co_await module.transport()(std::move(request));
    };
}

std::unique_ptr<CallbackListener> makeCallbackListener()
{
    return NetworkModule::instance().listener();
}
