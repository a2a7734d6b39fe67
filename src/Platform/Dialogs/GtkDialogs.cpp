/*
 * Builds a GTK window from a DialogModel's controls, runs a nested GTK main loop until the model
 * gives an end code, and passes each widget signal back to the model. Run places the controls on a
 * fixed container, scaled from dialog units by the measured font. MakeControl creates each widget,
 * tags it with its control id and keeps non-negative ids in a map, which the driver methods use to
 * find widgets. m_filling stops model updates while widgets are set from the model, and End keeps
 * the first code and quits the loop. When a hook is set, it gets each shown dialog through
 * DialogDriver once the loop goes idle.
 */
#include "Platform/Dialogs/GtkDialogs.h"

#include "Base/Log.h"

#include <gtk/gtk.h>

#include <cmath>
#include <map>

namespace {

// A function-local static, so the hook exists before any caller assigns it, whatever the order of
// static initialisation; it stays empty until SetDialogShownHook sets it.
std::function<void(DialogDriver&)>& ShownHook()
{
    static std::function<void(DialogDriver&)> hook;
    return hook;
}

// Dialog units follow the font: a quarter of its average character width across, an eighth of its height down.
struct DialogUnits {
    // Fallback sizes, kept when MeasureFont measures nothing.
    int baseX = 6;
    int baseY = 13;
    // Integer division truncates: with baseX 7, X(10) is 70 / 4 = 17 pixels; with baseY 15, Y(4)
    // is 60 / 8 = 7.
    int X(int units) const { return units * baseX / 4; }
    int Y(int units) const { return units * baseY / 8; }
};

DialogUnits MeasureFont(GtkWidget* widget)
{
    DialogUnits units;
    PangoLayout* layout = gtk_widget_create_pango_layout(widget, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    int width = 0, height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    g_object_unref(layout);
    // A zero size leaves the defaults in place.
    if (width > 0 && height > 0) {
        // The 52 letters over 26 give twice the average width, halved with rounding: 364 pixels
        // give 364 / 26 = 14, then (14 + 1) / 2 = 7.
        units.baseX = (width / 26 + 1) / 2;
        units.baseY = height;
    }
    return units;
}

class ModalGtkDialog final : public DialogDriver {
public:
    explicit ModalGtkDialog(DialogModel& model) : m_model(model) {}

    // Blocks in gtk_main until End runs, then returns the code End stored.
    std::optional<int> Run();

    std::string Title() const override { return m_model.Title(); }
    // Emits the real clicked signal, so OnClicked reaches the model just as a user's click would;
    // unknown ids and other widget kinds are ignored.
    void Click(int id) override
    {
        if (GtkWidget* widget = Widget(id); widget && GTK_IS_BUTTON(widget))
            gtk_button_clicked(GTK_BUTTON(widget));
    }
    // Goes through the widget, so a change fires toggled and OnToggled tells the model.
    void SetChecked(int id, bool checked) override
    {
        if (GtkWidget* widget = Widget(id); widget && GTK_IS_TOGGLE_BUTTON(widget))
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget), checked);
    }
    void SelectItem(int id, int index) override
    {
        if (GtkWidget* widget = Widget(id); widget && GTK_IS_COMBO_BOX(widget))
            gtk_combo_box_set_active(GTK_COMBO_BOX(widget), index);
    }
    // Only a combo with an entry takes text; the entry's changed signal then reaches
    // OnEntryChanged.
    void TypeText(int id, const std::string& text) override
    {
        if (GtkEntry* entry = ComboEntry(id))
            gtk_entry_set_text(entry, text.c_str());
    }
    void MoveSlider(int id, int position) override
    {
        if (GtkWidget* widget = Widget(id); widget && GTK_IS_RANGE(widget))
            gtk_range_set_value(GTK_RANGE(widget), position);
    }
    // gtk_window_close raises delete-event, so OnDelete asks the model, as the title bar's close
    // button would.
    void CloseBox() override { gtk_window_close(GTK_WINDOW(m_window)); }

    bool ShownChecked(int id) const override
    {
        GtkWidget* widget = Widget(id);
        return widget && GTK_IS_TOGGLE_BUTTON(widget) && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget));
    }
    // The entry text is tried first, then a button's label; any other widget gives an empty
    // string.
    std::string ShownText(int id) const override
    {
        if (GtkEntry* entry = ComboEntry(id))
            return gtk_entry_get_text(entry);
        GtkWidget* widget = Widget(id);
        if (widget && GTK_IS_BUTTON(widget))
            return gtk_button_get_label(GTK_BUTTON(widget));
        return {};
    }
    int ShownSliderPosition(int id) const override
    {
        GtkWidget* widget = Widget(id);
        // Rounds the scale's double value to the nearest int; an unknown id gives 0.
        return widget && GTK_IS_RANGE(widget) ? static_cast<int>(std::lround(gtk_range_get_value(GTK_RANGE(widget))))
                                              : 0;
    }

private:
    GtkWidget* Widget(int id) const
    {
        const auto it = m_widgets.find(id);
        return it == m_widgets.end() ? nullptr : it->second;
    }
    // Null unless the id is a combo built with an entry, whose child is that GtkEntry.
    GtkEntry* ComboEntry(int id) const
    {
        GtkWidget* widget = Widget(id);
        if (!widget || !GTK_IS_COMBO_BOX(widget) || !gtk_combo_box_get_has_entry(GTK_COMBO_BOX(widget)))
            return nullptr;
        return GTK_ENTRY(gtk_bin_get_child(GTK_BIN(widget)));
    }

    GtkWidget* MakeControl(const DialogControl& control);
    // Only the first code is kept; later calls return at once, so one dialog quits its loop only
    // once.
    void End(int code)
    {
        if (m_result)
            return;
        m_result = code;
        gtk_main_quit();
    }

    static void OnClicked(GtkButton* button, gpointer self);
    static void OnToggled(GtkToggleButton* button, gpointer self);
    static void OnEntryChanged(GtkEditable* entry, gpointer self);
    static void OnSliderMoved(GtkRange* range, gpointer self);
    static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean OnShown(gpointer self);

    // Reads back the id that MakeControl stored on the widget; a widget without one gives 0.
    int IdOf(gpointer widget) const
    {
        return GPOINTER_TO_INT(g_object_get_data(G_OBJECT(widget), "vx-control-id"));
    }

    DialogModel& m_model;
    GtkWidget* m_window = nullptr;
    std::map<int, GtkWidget*> m_widgets;
    std::optional<int> m_result;
    bool m_filling = false; ///< the widgets are being set from the model: their signals are not user actions
};

GtkWidget* ModalGtkDialog::MakeControl(const DialogControl& control)
{
    GtkWidget* widget = nullptr;
    switch (control.kind) {
    case DialogControlKind::Button:
    case DialogControlKind::DefaultButton:
        widget = gtk_button_new_with_label(control.text.c_str());
        g_signal_connect(widget, "clicked", G_CALLBACK(OnClicked), this);
        // can_default must be set before the button can become the window's default widget.
        if (control.kind == DialogControlKind::DefaultButton) {
            gtk_widget_set_can_default(widget, TRUE);
            gtk_window_set_default(GTK_WINDOW(m_window), widget);
        }
        break;
    case DialogControlKind::GroupBox:
        widget = gtk_frame_new(control.text.c_str());
        break;
    case DialogControlKind::Label:
        widget = gtk_label_new(control.text.c_str());
        gtk_label_set_xalign(GTK_LABEL(widget), 0.0f);
        // Only labels laid out over two lines wrap; a one-line label may outgrow its box in a wider system font.
        gtk_label_set_line_wrap(GTK_LABEL(widget), control.height > 10);
        break;
    case DialogControlKind::ComboBox: {
        widget = gtk_combo_box_text_new_with_entry();
        for (const std::string& item : m_model.ComboItems(control.id))
            gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(widget), item.c_str());
        // Runs while m_filling is set, so the entry change this selection causes is not sent back
        // to the model.
        gtk_combo_box_set_active(GTK_COMBO_BOX(widget), m_model.ComboSelection(control.id));
        // Picking an item writes its text into the entry, so the entry alone tells the model what was chosen.
        GtkWidget* entry = gtk_bin_get_child(GTK_BIN(widget));
        // The entry gets the id as well, because OnEntryChanged reads it from the entry, not from
        // the combo.
        g_object_set_data(G_OBJECT(entry), "vx-control-id", GINT_TO_POINTER(control.id));
        g_signal_connect(entry, "changed", G_CALLBACK(OnEntryChanged), this);
        break;
    }
    case DialogControlKind::CheckBox:
        widget = gtk_check_button_new_with_label(control.text.c_str());
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget), m_model.IsChecked(control.id));
        g_signal_connect(widget, "toggled", G_CALLBACK(OnToggled), this);
        break;
    case DialogControlKind::Slider: {
        const SliderSetup setup = m_model.Slider(control.id);
        widget = gtk_scale_new_with_range(GTK_ORIENTATION_HORIZONTAL, setup.minimum, setup.maximum,
                                          setup.lineSize);
        // Zero digits keeps the scale on whole values, and no value is drawn beside it.
        gtk_scale_set_digits(GTK_SCALE(widget), 0);
        gtk_scale_set_draw_value(GTK_SCALE(widget), FALSE);
        gtk_range_set_increments(GTK_RANGE(widget), setup.lineSize, setup.pageSize);
        for (int tick : setup.ticks)
            gtk_scale_add_mark(GTK_SCALE(widget), tick, GTK_POS_TOP, nullptr);
        // The position is set after the range and increments, still under m_filling, so the model
        // is not told its own value.
        gtk_range_set_value(GTK_RANGE(widget), m_model.SliderPosition(control.id));
        g_signal_connect(widget, "value-changed", G_CALLBACK(OnSliderMoved), this);
        break;
    }
    }
    g_object_set_data(G_OBJECT(widget), "vx-control-id", GINT_TO_POINTER(control.id));
    // Negative ids are tagged but left out of the map, so the driver methods cannot reach them.
    if (control.id >= 0)
        m_widgets[control.id] = widget;
    return widget;
}

std::optional<int> ModalGtkDialog::Run()
{
    // The model is opened before its title, size or controls are read.
    m_model.Open();

    m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(m_window), m_model.Title().c_str());
    gtk_window_set_modal(GTK_WINDOW(m_window), TRUE);
    gtk_window_set_resizable(GTK_WINDOW(m_window), FALSE);
    gtk_window_set_position(GTK_WINDOW(m_window), GTK_WIN_POS_CENTER);
    g_signal_connect(m_window, "delete-event", G_CALLBACK(OnDelete), this);

    // Measured on the bare window, so the layout follows the font the window would use.
    const DialogUnits units = MeasureFont(m_window);
    GtkWidget* fixed = gtk_fixed_new();
    gtk_widget_set_size_request(fixed, units.X(m_model.Width()), units.Y(m_model.Height()));
    gtk_container_add(GTK_CONTAINER(m_window), fixed);

    // Each initial set_active or set_value below emits signals that the handlers must ignore.
    m_filling = true;
    for (const DialogControl& control : m_model.Controls()) {
        GtkWidget* widget = MakeControl(control);
        // A combo's height is that of its drop-down list; the closed box takes its natural height.
        const int height = control.kind == DialogControlKind::ComboBox ? -1 : units.Y(control.height);
        gtk_widget_set_size_request(widget, units.X(control.width), height);
        gtk_fixed_put(GTK_FIXED(fixed), widget, units.X(control.x), units.Y(control.y));
    }
    m_filling = false;

    gtk_widget_show_all(m_window);
    if (ShownHook())
        g_idle_add(OnShown, this);
    gtk_main();

    // The window is destroyed only after the loop, because OnDelete keeps it alive; pending events
    // are then drained so it is gone before the caller goes on.
    gtk_widget_destroy(m_window);
    while (gtk_events_pending())
        gtk_main_iteration();
    return m_result;
}

void ModalGtkDialog::OnClicked(GtkButton* button, gpointer self)
{
    auto* dialog = static_cast<ModalGtkDialog*>(self);
    // Clicks that arrive after the dialog has ended are ignored.
    if (dialog->m_result)
        return;
    const ButtonOutcome outcome = dialog->m_model.PressButton(dialog->IdOf(button));
    if (outcome.openDialog)
        RunModalDialog(*outcome.openDialog);
    if (outcome.endCode)
        dialog->End(*outcome.endCode);
}

void ModalGtkDialog::OnToggled(GtkToggleButton* button, gpointer self)
{
    auto* dialog = static_cast<ModalGtkDialog*>(self);
    if (!dialog->m_filling)
        dialog->m_model.SetChecked(dialog->IdOf(button), gtk_toggle_button_get_active(button));
}

void ModalGtkDialog::OnEntryChanged(GtkEditable* entry, gpointer self)
{
    auto* dialog = static_cast<ModalGtkDialog*>(self);
    if (!dialog->m_filling)
        dialog->m_model.TypeComboText(dialog->IdOf(entry), gtk_entry_get_text(GTK_ENTRY(entry)));
}

void ModalGtkDialog::OnSliderMoved(GtkRange* range, gpointer self)
{
    auto* dialog = static_cast<ModalGtkDialog*>(self);
    if (!dialog->m_filling)
        dialog->m_model.SetSliderPosition(dialog->IdOf(range),
                                          static_cast<int>(std::lround(gtk_range_get_value(range))));
}

gboolean ModalGtkDialog::OnDelete(GtkWidget*, GdkEvent*, gpointer self)
{
    auto* dialog = static_cast<ModalGtkDialog*>(self);
    // The model decides what closing means and supplies the code.
    dialog->End(dialog->m_model.CloseBox());
    return TRUE; // the window is destroyed once the modal loop has returned
}

gboolean ModalGtkDialog::OnShown(gpointer self)
{
    // The hook is checked again because it may have been cleared since the idle source was added.
    if (ShownHook())
        ShownHook()(*static_cast<ModalGtkDialog*>(self));
    // Removing the source makes the hook run once per dialog.
    return G_SOURCE_REMOVE;
}

} // namespace

bool DialogsAvailable()
{
    // The lambda runs once; its result is cached, so a failure is logged only once.
    static const bool available = [] {
        // GTK would otherwise switch the whole process to the user's locale, and numbers written afterwards
        // (config.cfg) would stop being in the "C" form.
        gtk_disable_setlocale();
        // gtk_init_check returns false when there is no display, instead of ending the process.
        if (gtk_init_check(nullptr, nullptr))
            return true;
        LogError("Dialogs: GTK cannot open a display\n");
        return false;
    }();
    return available;
}

std::optional<int> RunModalDialog(DialogModel& model)
{
    if (!DialogsAvailable())
        return std::nullopt;
    // The dialog lives on the stack, and its window is destroyed before Run returns.
    ModalGtkDialog dialog(model);
    return dialog.Run();
}

void SetDialogShownHook(std::function<void(DialogDriver&)> hook)
{
    ShownHook() = std::move(hook);
}
