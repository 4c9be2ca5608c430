// Lists and pop-ups: the menu (rows between a head and a foot image), the
// list box (rows of text with hover, selection and scrolling), the drop
// menu with its items (a modal pop-up that closes on any press) and the
// tool-tip box. See docs/ui.md.
#pragma once

#include <vector>

#include "ui/ui_buttons.h"
#include "ui/ui_panels.h"

// One row of a menu: its columns' texts and whether it can be chosen.
struct GxUIMenuRow {
  std::vector<GxString> m_Columns;
  bool m_Enabled = true;
};

class GxTaskUIMenuIs : public GxTaskUIBase {
 public:
  GxTaskUIMenuIs(GxTaskManage* manager, GxTaskBase* parent, GxStringView name = {}, GxStringView localName = {},
                 int32_t localIndex = 0);

  void ApplyModule(const DBUIModuleRow& row) override;
  void SetImage(GxStringView path) override { m_Source.FromPath(path); }
  bool LoadImage() override;
  void ReleaseImage() override { m_pHead = m_pBody = m_pFoot = nullptr; }
  void ResetUIState() override;
  bool HitTest(float x, float y) const override { return RowAt(x, y) >= 0; }
  int Render(int param, int list) override;
  int OnMouseMove(float x, float y, uint32_t keyState) override;
  int OnLButtonDown(float x, float y, uint32_t keyState, int dbl) override;
  bool IsFocusable() const override { return !m_Rows.empty(); }
  int OnNavigate(GxUINavCommand command) override;

  // --- rows -----------------------------------------------------------------------------------------
  int32_t AddRow(std::vector<GxString> columns, bool enabled = true);
  void ClearRows();
  int32_t GetRowCount() const { return static_cast<int32_t>(m_Rows.size()); }
  void SetRowEnabled(int32_t row, bool enabled);
  const GxUIMenuRow* GetRow(int32_t row) const;
  // Widths of the columns in pixels (the last column takes the rest).
  void SetColumnWidths(std::vector<int32_t> widths) { m_ColumnWidths = std::move(widths); }
  // The checked (current) row, drawn in its own colour; -1 none.
  void SetCheckedRow(int32_t row) { m_Checked = row; RequestRedraw(); }
  int32_t GetCheckedRow() const { return m_Checked; }
  // The chosen row (-1 none) and the row under the pointer or the keys.
  int32_t GetChosenRow() const { return m_Chosen; }
  int32_t GetHoveredRow() const { return m_Hovered; }
  void SetTextFont(int32_t index) { m_TextFontIndex = index; RequestRedraw(); }
  // Colours of disabled, checked, hovered and normal rows, and the hover back.
  void SetRowColors(uint32_t disabled, uint32_t checked, uint32_t hovered, uint32_t normal);
  void SetHoverBackColor(uint32_t color) { m_HoverBack = color; }
  // The row under a screen position (-1 outside the rows).
  int32_t RowAt(float x, float y) const;

 protected:
  void Choose(int32_t row, float x, float y);

  GxUIImageSource m_Source;
  const GxNcOriginImage* m_pHead = nullptr;
  const GxNcOriginImage* m_pBody = nullptr;
  const GxNcOriginImage* m_pFoot = nullptr;
  std::vector<GxUIMenuRow> m_Rows;
  std::vector<int32_t> m_ColumnWidths;
  int32_t m_Hovered = -1, m_Checked = -1, m_Chosen = -1;
  int32_t m_TextFontIndex = 1;
  uint32_t m_DisabledColor = 0xFF808080u, m_CheckedColor = 0xFFFFD060u, m_HoveredColor = 0xFFFFFFFFu,
           m_NormalColor = 0xFFD0D0D0u, m_HoverBack = 0x4000FFFFu;
};

// One item of a list box.
struct GxUIListItem {
  GxString m_Text;
  GxString m_Descript;
  bool m_Enabled = true;
  bool m_Marked = false;
  // the texts of the further columns (SetColumnWidths)
  std::vector<GxString> m_Columns;
};

class GxTaskUIListBoxFx : public GxTaskUIPanelFx {
 public:
  GxTaskUIListBoxFx(GxTaskManage* manager, GxTaskBase* parent, GxStringView name = {}, GxStringView localName = {},
                    int32_t localIndex = 0);

  void ApplyModule(const DBUIModuleRow& row) override;
  void ResetUIState() override;
  bool HitTest(float x, float y) const override { return HitTestClient(GetScreenPos(), x, y); }
  int Render(int param, int list) override;
  int OnMouseMove(float x, float y, uint32_t keyState) override;
  int OnMouseWheel(float x, float y, int delta, uint32_t keyState) override;
  int OnLButtonDown(float x, float y, uint32_t keyState, int dbl) override;
  bool IsFocusable() const override { return !m_Items.empty(); }
  int OnNavigate(GxUINavCommand command) override;
  bool Save(GxContentWriterBase& w) override;
  bool Load(GxContentReaderBase& r) override;
  // the scroll position: clamped to the rows that can come into view
  void SetValueF(double value) override;

  // --- items ---------------------------------------------------------------------------------------
  int32_t AddItem(GxStringView text, GxStringView descript = {}, bool enabled = true);
  // An item of several columns: the first text is the item's text.
  int32_t AddItemColumns(std::vector<GxString> columns, GxStringView descript = {}, bool enabled = true);
  // Widths of the columns in pixels (the last column takes the rest); empty:
  // one column.
  void SetColumnWidths(std::vector<int32_t> widths) { m_ColumnWidths = std::move(widths); RequestRedraw(); }
  const std::vector<int32_t>& GetColumnWidths() const { return m_ColumnWidths; }
  void ClearItems();
  int32_t GetItemCount() const { return static_cast<int32_t>(m_Items.size()); }
  const GxUIListItem* GetItem(int32_t index) const;
  void SetItemEnabled(int32_t index, bool enabled);
  void SetItemMarked(int32_t index, bool marked);
  int32_t GetSelection() const { return m_Selected; }
  void SetSelection(int32_t index);
  int32_t GetHoveredRow() const { return m_Hovered; }
  int32_t GetRowHeight() const { return m_TextFontSize + 2; }
  int32_t GetVisibleRows() const;
  int32_t GetMaxScroll() const;
  // A slider that follows the scroll position (and may drive it through
  // its own linked widget), and a widget that shows the hovered item's
  // description as its text.
  void SetLinkedSlider(GxTaskUIBase* slider);
  void SetLinkedDescription(GxTaskUIBase* widget) { m_Description.Set(widget); }
  void SetTextFont(int32_t index);
  void SetTextColor(uint32_t color) { m_TextColor = color; RequestRedraw(); }
  void SetEdgeColor(uint32_t color) { m_EdgeColor = color; RequestRedraw(); }
  // The row under a screen position (not checked against the items).
  int32_t RowAt(float x, float y) const;

 protected:
  void SetHovered(int32_t row);
  void Select(int32_t row, float x, float y);
  void SyncSlider();
  // keeps a row in view after the keys moved to it
  void ScrollTo(int32_t row);

  GxS32 m_TextFontIndex = 1;
  GxS32 m_TextFontSize = 15;
  GxU32 m_TextColor = 0xFFFFFFFFu;
  GxU32 m_EdgeColor = 0x80000000u;
  GxBool m_UseEdge = true;
  std::vector<GxUIListItem> m_Items;
  std::vector<int32_t> m_ColumnWidths;
  int32_t m_Hovered = -1, m_Selected = -1;
  GxUIWidgetRef m_Slider;
  GxUIWidgetRef m_Description;
};

// An item of a drop menu: a button with a one-line label; it refuses presses
// while the quit dialog is up, and a press closes its menu.
class GxTaskUIDropMenuItemIs : public GxTaskUIButtonIs {
 public:
  GxTaskUIDropMenuItemIs(GxTaskManage* manager, GxTaskBase* parent, GxStringView name = {},
                         GxStringView localName = {}, int32_t localIndex = 0);

  void ApplyModule(const DBUIModuleRow& row) override;
  int Render(int param, int list) override;
  int OnLButtonDown(float x, float y, uint32_t keyState, int dbl) override;
  int OnNavigate(GxUINavCommand command) override;
  void SetTextFont(int32_t index) { m_TextFontIndex = index; RequestRedraw(); }
  int32_t GetTextFontIndex() const { return m_TextFontIndex; }
  // Its place in the open menu: the position it had when the menu first opened.
  const GxVector3& GetHome();

 protected:
  bool BeforePressEvent(float x, float y) override;
  const char16_t* ClassName() const override { return u"GxTaskUIDropMenuItemIs"; }
  int32_t m_TextFontIndex = 1;
  GxVector3 m_Home;
  bool m_HasHome = false;
};

// The drop menu: a modal container of items. Open shows it one modal level
// up with its items gliding out; any press closes it.
class GxTaskUIDropMenuIs : public GxTaskUIBase {
 public:
  GxTaskUIDropMenuIs(GxTaskManage* manager, GxTaskBase* parent, GxStringView name = {}, GxStringView localName = {},
                     int32_t localIndex = 0);

  // Shows the menu: the modal level rises by one and becomes its priority;
  // each item glides from the menu's origin to its place over 150 ms.
  virtual void Open();
  // Hides it: actions stopped, items sent back to the origin, the modal
  // level lowered, the priority 0. Nothing when it is closed.
  virtual void Close();
  bool IsOpen() const { return m_Open; }
  bool HitTest(float x, float y) const override { return m_Open; }
  int OnLButtonDown(float x, float y, uint32_t keyState, int dbl) override;
  int OnRButtonDown(float x, float y, uint32_t keyState, int dbl) override;
  int OnMouseMove(float x, float y, uint32_t keyState) override { return 0; }
  void OnSequenceLeave(int slot) override;
  int OnKill() override;

 protected:
  bool m_Open = false;
};

// The tool-tip box: the text measured into a box of 16-pixel tiles drawn as
// a 9-slice of its picture, placed next to the pointer inside the screen.
// It never takes input.
class GxTaskUITipHelpIs : public GxTaskUIBase {
 public:
  GxTaskUITipHelpIs(GxTaskManage* manager, GxTaskBase* parent, GxStringView name = {}, GxStringView localName = {},
                    int32_t localIndex = 0);

  void ApplyModule(const DBUIModuleRow& row) override;
  void SetImage(GxStringView path) override { m_Source.FromPath(path); }
  bool LoadImage() override;
  void ReleaseImage() override { m_pImage = nullptr; }
  bool HitTest(float, float) const override { return false; }
  int OnMouseMove(float, float, uint32_t) override { return 0; }
  int OnLButtonDown(float, float, uint32_t, int) override { return 0; }
  int Render(int param, int list) override;
  bool Save(GxContentWriterBase& w) override;
  bool Load(GxContentReaderBase& r) override;

  // Stores and measures the text and sizes the box; an empty text hides it.
  void SetText(GxStringView text) override;
  // Next to the pointer, kept inside the 1024 x 768 screen.
  void PlaceAt(float x, float y);
  // The line breaks and the widest line of a text at the box's font.
  void MeasureText(GxStringView text, int32_t& breaks, int32_t& widest) const;
  // SetText, PlaceAt and Show; with auto-hide the box goes away when the
  // pointer leaves `source`.
  void ShowTip(GxTaskUIBase* source, GxStringView text, float x, float y);
  void SetTextFont(int32_t index);
  void SetTextColor(uint32_t color) { m_TextColor = color; }
  void SetEdgeColor(uint32_t color) { m_EdgeColor = color; }
  void SetNewLineWidth(int32_t width) { m_NewLineWidth = width; }
  int32_t GetNewLineWidth() const { return m_NewLineWidth; }
  void SetAutoHide(bool on) { m_AutoHide = on; }
  bool GetAutoHide() const { return m_AutoHide; }
  void SetPadding(int32_t padding) { m_Padding = padding; }
  int32_t GetPadding() const { return m_Padding; }
  void SetPatternIndex(int32_t index) { m_PatternIndex = index; }
  int32_t GetPatternIndex() const { return m_PatternIndex; }
  int32_t GetPatternCount() const { return GxUIPatternCount(m_pImage); }
  const std::vector<GxString>& GetLines() const { return m_Lines; }

 protected:
  void UpdateWidget(int32_t elapsedMs) override;
  // the lines of a text as the box breaks them
  std::vector<GxString> BreakLines(GxStringView text) const;

  GxUIImageSource m_Source;
  GxS32 m_PatternIndex = 0;
  GxS32 m_TextFontIndex = 1;
  GxS32 m_TextFontSize = 15;
  GxU32 m_TextColor = 0xFFFFFFFFu;
  GxU32 m_EdgeColor = 0x80000000u;
  GxBool m_UseEdge = true;
  GxS32 m_NewLineWidth = 320;
  GxBool m_AutoHide = true;
  GxS32 m_Padding = 8;
  const GxNcOriginImage* m_pImage = nullptr;
  std::vector<GxString> m_Lines;
  GxUIWidgetRef m_TipSource;
};
