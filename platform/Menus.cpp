#include "platform/Menus.h"

#include "platform/Dialogs.h"

#include <QTimer>

namespace platform {

TMenuItem::TMenuItem(QString name, QString caption) : m_name(std::move(name)), m_action(new QAction(caption)) {
    QObject::connect(m_action, &QAction::triggered, m_action, [this] {
        // Queued: the menu has finished with the click before the handler runs.
        QTimer::singleShot(0, m_action, [this] { Click(); });
    });
}

TMenuItem::~TMenuItem() {
    delete m_action;
}

std::unique_ptr<TMenuItem> TMenuItem::Separator() {
    auto item = std::make_unique<TMenuItem>(QString(), QString());
    item->m_action->setSeparator(true);
    return item;
}

void TMenuItem::SetChecked(bool checked) {
    m_action->setCheckable(true);
    m_action->setChecked(checked);
    if (!checked || !RadioItem || !m_siblings)
        return;
    for (const auto& other : *m_siblings) {
        if (other.get() != this && other->RadioItem && other->GroupIndex == GroupIndex)
            other->m_action->setChecked(false);
    }
}

void TMenuItem::SetDefault(bool isDefault) {
    QFont font = m_action->font();
    font.setBold(isDefault);
    m_action->setFont(font);
}

void TMenuItem::Click() {
    // A copy: the handler may free the menu, and this item with it.
    if (auto handler = m_onClick)
        Guarded([&] { handler(*this); });
}

TMenuItem& TMenuItem::Add(std::unique_ptr<TMenuItem> item) {
    if (!m_subMenu) {
        m_subMenu = std::make_unique<QMenu>();
        m_action->setMenu(m_subMenu.get());
    }
    m_subMenu->addAction(item->m_action);
    item->m_siblings = &m_items;
    m_items.push_back(std::move(item));
    return *m_items.back();
}

TPopupMenu::TPopupMenu() : m_menu(std::make_unique<QMenu>()) {
    QObject::connect(m_menu.get(), &QMenu::aboutToShow, m_menu.get(), [this] {
        if (m_onPopup)
            Guarded(m_onPopup);
    });
}

TPopupMenu::~TPopupMenu() {
    // Items own their actions; take them out of the menu before it goes.
    m_menu->clear();
}

TMenuItem& TPopupMenu::Add(std::unique_ptr<TMenuItem> item) {
    m_menu->addAction(item->m_action);
    item->m_siblings = &m_items;
    m_items.push_back(std::move(item));
    ApplyImages();
    return *m_items.back();
}

namespace {

TMenuItem* FindIn(const std::vector<std::unique_ptr<TMenuItem>>& items, const QString& name) {
    for (const auto& item : items) {
        if (item->Name() == name)
            return item.get();
        if (TMenuItem* found = FindIn(item->Items(), name))
            return found;
    }
    return nullptr;
}

void ApplyTo(const std::vector<std::unique_ptr<TMenuItem>>& items, const std::vector<QIcon>& images) {
    for (const auto& item : items) {
        const auto index = static_cast<std::size_t>(item->ImageIndex);
        if (item->ImageIndex >= 0 && index < images.size())
            item->Action()->setIcon(images[index]);
    }
}

} // namespace

TMenuItem* TPopupMenu::Find(const QString& name) const {
    return FindIn(m_items, name);
}

void TPopupMenu::SetImages(std::vector<QIcon> images) {
    m_images = std::move(images);
    ApplyImages();
}

void TPopupMenu::ApplyImages() {
    ApplyTo(m_items, m_images);
}

} // namespace platform
