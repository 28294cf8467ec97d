/*
 * Gives a plain widget the accessible interface of a progress bar by way of one dynamic property.
 * The factory recognises a bar by that property and AccessibleBar reads its value back from it, so
 * no second copy can drift. makeAccessibleBar comes first, as it also registers the factory.
 */
#include "app/baraccessible.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

namespace {

const char* const kValueProperty = "orvantaBarPercent";

class AccessibleBar : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit AccessibleBar(QWidget* bar) : QAccessibleWidget(bar, QAccessible::ProgressBar) {}

    // The cast picks the value base explicitly: with two base classes its address differs from the
    // object's, and the void pointer carries no type to correct it.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) {
            return static_cast<QAccessibleValueInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) {
            return QStringLiteral("%1 %").arg(currentValue().toInt());
        }
        return QAccessibleWidget::text(kind);
    }
    QVariant currentValue() const override { return widget()->property(kValueProperty).toInt(); }
    // Empty on purpose of the interface: an assistive tool can read the bar but not move it.
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return 100; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }
};

QAccessibleInterface* barFactory(const QString&, QObject* object) {
    if (object != nullptr && object->isWidgetType() && object->property(kValueProperty).isValid()) {
        return new AccessibleBar(static_cast<QWidget*>(object));
    }
    // Null tells Qt that this factory does not handle the object.
    return nullptr;
}

} // namespace

void makeAccessibleBar(QWidget& bar, const QString& name) {
    // A static local runs its initialiser once, so many bars share one registered factory.
    static const bool installed = [] {
        QAccessible::installFactory(barFactory);
        return true;
    }();
    Q_UNUSED(installed);
    bar.setProperty(kValueProperty, 0);
    bar.setAccessibleName(name);
}

void setAccessibleBarValue(QWidget& bar, int percent) {
    // The property changes before the event goes out, so a reader that asks back gets the new
    // value.
    bar.setProperty(kValueProperty, percent);
    QAccessibleValueChangeEvent changed(&bar, percent);
    QAccessible::updateAccessibility(&changed);
}
