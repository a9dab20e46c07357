// The objects of the survey database, one class per kind, all on UDBObject.
//
// An object is made on a survey document with an identifier (0 for a new object). Load reads the
// object of an identifier, Save writes it (a new object gets its identifier then), Delete removes
// it with its extended data, links and vertices. Each of these runs in its own transaction scope,
// which becomes a savepoint when the caller holds one (db_transaction.h). The undo flags that
// Save and Delete take (1 new, 4 existing, 2 delete, 0 plain) are accepted and not acted on: the
// stand-in keeps no undo history.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "kdx_types.h"
#include "object_id.h"

struct sqlite3;

namespace kdx {

class USurveyDoc;
namespace detail {
class Statement;
}

// Enumeration flags: 0x100000 ignores the window (so does an all-zero window); 0x400000 also
// visits objects on layers that are switched off. 0x500000 with an all-zero window visits every
// object of the kind.
inline constexpr uint32_t kEnumWholeJob = 0x100000;
inline constexpr uint32_t kEnumAllLayers = 0x400000;

// Layer flag: the layer is switched off (its objects are left out of enumerations).
inline constexpr uint32_t kLayerOff = 0x1;
// Point flag: the point takes part in contours.
inline constexpr uint32_t kPointContourable = 0x10;

// An enumeration: the identifiers of one kind that existed when it was started, in identifier
// order; the owning object's Next walks them.
struct UDBEnumeration {
  std::vector<ObjectId> ids;
  size_t next = 0;
  UWRect window;
  uint32_t flags = 0;
};

// An attribute of an object: three texts (db_attachments.cpp).
struct UAttributeObject {
  std::u16string text1;
  std::u16string text2;
  std::u16string text3;
  bool operator==(const UAttributeObject&) const = default;
};

// An image file attached to an object, with two numbers kept as given.
struct UAttachedImageFile {
  std::u16string path;
  int value1 = 0;
  int value2 = 0;
  bool operator==(const UAttachedImageFile&) const = default;
};

class UDBObject {
 public:
  UDBObject(USurveyDoc* doc, ObjectId id);
  virtual ~UDBObject();
  UDBObject(const UDBObject&) = delete;
  UDBObject& operator=(const UDBObject&) = delete;

  virtual ObjectKind GetKind() const = 0;

  ObjectId GetId() const { return id_; }
  USurveyDoc* GetDocument() const { return doc_; }
  ObjectId GetLayer() const { return layer_; }
  void SetLayer(ObjectId layer) { layer_ = layer; }
  uint32_t GetColour() const { return colour_; }
  void SetColour(uint32_t colour) { colour_ = colour; }
  uint32_t GetFlags() const { return flags_; }
  // Sets the given bits (the others stay); ClearFlags removes bits.
  void SetFlags(uint32_t bits) { flags_ |= bits; }
  void ClearFlags(uint32_t bits) { flags_ &= ~bits; }

  // Reads the object of `id` into this one; false (and this object unchanged) when there is no
  // such object of this kind.
  bool Load(ObjectId id);
  // Writes the object: a new one (identifier 0) is inserted and gets its identifier.
  bool Save(int undo = 0, bool flag1 = false, bool flag2 = false);
  // Removes the object, its extended data, links and vertices; false when it did not exist.
  bool Delete(int undo = 2, bool flag = true);

  // Extended data: one text per kind (1 note, 2 long data, 3 to 6 further texts). Saving an
  // empty text removes the kind. The object must have been saved (it needs its identifier).
  std::u16string GetExtendedData(int kind) const;
  bool SaveExtendedData(int kind, const std::u16string& text);

  // Links from this object to others (an annotation text to the points and lines it labels);
  // the count and the indexed identifiers are in identifier order. Deleting either end removes
  // the link.
  bool LinkObject(ObjectId other);
  bool UnlinkObject(ObjectId other);
  int GetTotalAnnotationLinkageCount() const;
  ObjectId GetLinkedObjectId(int index) const;

  // Attributes and attached image files (db_attachments.cpp): added to those the object has, in
  // order; kept with the object's extended data, so they go when it is deleted. The object must
  // have been saved.
  bool AddAttributeObjectData(const std::vector<UAttributeObject>& attributes, bool f1 = false, bool f2 = true,
                              bool f3 = true);
  std::vector<UAttributeObject> GetAttributeObjectData() const;
  bool AttachImageFiles(const std::vector<UAttachedImageFile>& files, bool f1 = true, const std::u16string& text = {});
  std::vector<UAttachedImageFile> GetAttachedImageFiles() const;

  // Starts an enumeration of this kind; null without an open database. Next loads the next
  // object of the enumeration into this object and answers its identifier, 0 at the end.
  UDBEnumeration* Enumerate(const UWRect& window, uint32_t flags);
  ObjectId Next();

 protected:
  // What each kind adds: its table and its columns after `id`, written and read in this order.
  virtual const char* Table() const = 0;
  virtual std::span<const char* const> Columns() const = 0;
  virtual void BindColumns(detail::Statement& stmt, int first) const = 0;
  virtual void ReadColumns(const detail::Statement& stmt, int first) = 0;
  // Rows that belong to the object in other tables (vertices); called inside the save's
  // transaction after the object's own row is written, and after it is read.
  virtual bool SaveChildren() { return true; }
  virtual bool LoadChildren() { return true; }
  // Called inside the delete's transaction after the object's row is gone; false undoes it.
  virtual bool DeleteChildren() { return true; }
  // Whether the object lies in the window (a point of it does); layers always do.
  virtual bool InWindow(const UWRect& window) const = 0;

  sqlite3* Db() const;
  // The columns layer, colour and flags, which most kinds store first.
  void BindCommon(detail::Statement& stmt, int first) const;
  void ReadCommon(const detail::Statement& stmt, int first);
  // The x/y/z of a point by identifier; false when it does not load.
  bool PointPosition(ObjectId point, UWPoint& position) const;

  ObjectId layer_ = 1;
  uint32_t colour_ = 0;
  uint32_t flags_ = 0;

 private:
  bool Insert();
  bool Update();
  ObjectId NextFreeId() const;

  USurveyDoc* doc_;
  ObjectId id_;
  std::unique_ptr<UDBEnumeration> enumeration_;
};

class UDBLayer : public UDBObject {
 public:
  explicit UDBLayer(USurveyDoc* doc, ObjectId id = 0) : UDBObject(doc, id) {}
  UDBLayer(USurveyDoc* doc, const std::u16string& name) : UDBObject(doc, 0), name_(name) {}
  ObjectKind GetKind() const override { return ObjectKind::kLayer; }

  const std::u16string& GetName() const { return name_; }
  void SetName(const std::u16string& name) { name_ = name; }
  uint16_t GetThickness() const { return thickness_; }
  void SetThickness(uint16_t hundredths) { thickness_ = hundredths; }
  int GetLineStyle() const { return lineStyle_; }
  void SetLineStyle(int style) { lineStyle_ = style; }
  int GetSymbol() const { return symbol_; }
  void SetSymbol(int symbol) { symbol_ = symbol; }
  int GetPointMark() const { return pointMark_; }
  void SetPointMark(int mark) { pointMark_ = mark; }
  // Switches the layer on (clears kLayerOff).
  void SetActive() { ClearFlags(kLayerOff); }
  bool IsActive() const { return (GetFlags() & kLayerOff) == 0; }

 protected:
  const char* Table() const override;
  std::span<const char* const> Columns() const override;
  void BindColumns(detail::Statement& stmt, int first) const override;
  void ReadColumns(const detail::Statement& stmt, int first) override;
  bool InWindow(const UWRect&) const override { return true; }
  // The default layer (1) cannot be deleted; objects of a deleted layer move to layer 1.
  bool DeleteChildren() override;

 private:
  std::u16string name_;
  uint16_t thickness_ = 0;
  int lineStyle_ = 0;
  int symbol_ = 0;
  int pointMark_ = 0;
};

class UDBPoint : public UDBObject {
 public:
  explicit UDBPoint(USurveyDoc* doc, ObjectId id = 0) : UDBObject(doc, id) {}
  ObjectKind GetKind() const override { return ObjectKind::kPoint; }

  // The point number.
  const std::u16string& GetName() const { return name_; }
  void SetName(const std::u16string& name) { name_ = UPointNumber(name).Text(); }
  UWPoint GetPosition() const { return position_; }
  void SetPosition(double x, double y) { position_.x = x; position_.y = y; }
  // A quiet NaN height means the point has none.
  double GetHeight() const { return position_.z; }
  void SetHeight(double z) { position_.z = z; }
  const std::u16string& GetCode() const { return code_; }
  void SetCode(const std::u16string& code) { code_ = code; }
  int GetSymbol() const { return symbol_; }
  void SetSymbol(int symbol) { symbol_ = symbol; }
  int GetPointMark() const { return pointMark_; }
  void SetPointMark(int mark) { pointMark_ = mark; }
  void SetContourable() { SetFlags(kPointContourable); }
  void ClearContourable() { ClearFlags(kPointContourable); }
  // How the point's symbol is drawn: its scales along the symbol's two axes and its rotation
  // in degrees (kept beside the point; 1, 1 and 0 unless set).
  double GetSymbolScaleX() const { return symbolScaleX_; }
  double GetSymbolScaleY() const { return symbolScaleY_; }
  void SetSymbolScale(double x, double y) { symbolScaleX_ = x, symbolScaleY_ = y; }
  double GetSymbolRotation() const { return symbolRotation_; }
  void SetSymbolRotation(double degrees) { symbolRotation_ = degrees; }

  // The objects that use this point, in identifier order.
  std::vector<ObjectId> GetAllLines() const;
  std::vector<ObjectId> GetAllArcs() const;
  std::vector<ObjectId> GetAllPolylines() const;
  std::vector<ObjectId> GetAllPolygons() const;

 protected:
  const char* Table() const override;
  std::span<const char* const> Columns() const override;
  void BindColumns(detail::Statement& stmt, int first) const override;
  void ReadColumns(const detail::Statement& stmt, int first) override;
  bool InWindow(const UWRect& window) const override { return window.Contains(position_.x, position_.y); }
  bool SaveChildren() override;
  bool LoadChildren() override;
  bool DeleteChildren() override;

 private:
  std::u16string name_;
  UWPoint position_{0.0, 0.0, std::nan("")};
  std::u16string code_;
  int symbol_ = 0;
  int pointMark_ = 0;
  double symbolScaleX_ = 1.0;
  double symbolScaleY_ = 1.0;
  double symbolRotation_ = 0.0;
};

// What lines, arcs, circles and strings share: a line style and a thickness in hundredths.
class UDBLinework : public UDBObject {
 public:
  using UDBObject::UDBObject;
  int GetLineStyle() const { return lineStyle_; }
  void SetLineStyle(int style) { lineStyle_ = style; }
  uint16_t GetThickness() const { return thickness_; }
  void SetThickness(uint16_t hundredths) { thickness_ = hundredths; }

 protected:
  // The common columns followed by line_style and thickness (five columns).
  void BindLinework(detail::Statement& stmt, int first) const;
  void ReadLinework(const detail::Statement& stmt, int first);

  int lineStyle_ = 0;
  uint16_t thickness_ = 0;
};

class UDBLine : public UDBLinework {
 public:
  explicit UDBLine(USurveyDoc* doc, ObjectId id = 0) : UDBLinework(doc, id) {}
  ObjectKind GetKind() const override { return ObjectKind::kLine; }
  ObjectId GetStartPoint() const { return start_; }
  ObjectId GetEndPoint() const { return end_; }
  void SetStartPoint(ObjectId point) { start_ = point; }
  void SetEndPoint(ObjectId point) { end_ = point; }
  // Lets the survey library annotate the line (a recorded call; default true).
  bool Annotate(double first, double second, const std::u16string& text, bool flag);

 protected:
  const char* Table() const override;
  std::span<const char* const> Columns() const override;
  void BindColumns(detail::Statement& stmt, int first) const override;
  void ReadColumns(const detail::Statement& stmt, int first) override;
  bool InWindow(const UWRect& window) const override;

  ObjectId start_ = 0;
  ObjectId end_ = 0;
};

class UDBArc : public UDBLine {
 public:
  explicit UDBArc(USurveyDoc* doc, ObjectId id = 0) : UDBLine(doc, id) {}
  ObjectKind GetKind() const override { return ObjectKind::kArc; }
  ObjectId GetCentrePoint() const { return centre_; }
  void SetCentrePoint(ObjectId point) { centre_ = point; }
  // The arc's form value, kept as given.
  int GetArcForm() const { return form_; }
  void SetArcForm(int form) { form_ = form; }

 protected:
  const char* Table() const override;
  std::span<const char* const> Columns() const override;
  void BindColumns(detail::Statement& stmt, int first) const override;
  void ReadColumns(const detail::Statement& stmt, int first) override;

 private:
  ObjectId centre_ = 0;
  int form_ = 0;
};

class UDBCircle : public UDBLinework {
 public:
  explicit UDBCircle(USurveyDoc* doc, ObjectId id = 0) : UDBLinework(doc, id) {}
  ObjectKind GetKind() const override { return ObjectKind::kCircle; }
  ObjectId GetCentrePoint() const { return centre_; }
  void SetCentrePoint(ObjectId point) { centre_ = point; }
  double GetRadius() const { return radius_; }
  void SetRadius(double radius) { radius_ = radius; }

 protected:
  const char* Table() const override;
  std::span<const char* const> Columns() const override;
  void BindColumns(detail::Statement& stmt, int first) const override;
  void ReadColumns(const detail::Statement& stmt, int first) override;
  bool InWindow(const UWRect& window) const override;

 private:
  ObjectId centre_ = 0;
  double radius_ = 0.0;
};

class UDBText : public UDBObject {
 public:
  explicit UDBText(USurveyDoc* doc, ObjectId id = 0) : UDBObject(doc, id) {}
  ObjectKind GetKind() const override { return ObjectKind::kText; }
  UWPoint GetInsertPoint() const { return insert_; }
  void SetInsertPoint(const UWPoint& point) { insert_ = point; }
  const std::u16string& GetText() const { return text_; }
  void SetText(const std::u16string& text) { text_ = text; }
  const std::u16string& GetTextFont() const { return font_; }
  void SetTextFont(const std::u16string& font) { font_ = font; }
  int GetTextStyleSheet() const { return styleSheet_; }
  void SetTextStyleSheet(int number) { styleSheet_ = number; }
  double GetTextHeight() const { return height_; }
  void SetTextHeight(double height) { height_ = height; }
  UAngle GetTextRotation() const { return rotation_; }
  void SetTextRotation(UAngle rotation) { rotation_ = rotation; }
  // Three 16-bit attributes and a one-byte mark, kept as given.
  uint16_t GetAttribute(int index) const { return attributes_[index % 3]; }
  void SetAttribute(int index, uint16_t value) { attributes_[index % 3] = value; }
  uint8_t GetMark() const { return mark_; }
  void SetMark(uint8_t mark) { mark_ = mark; }

 protected:
  const char* Table() const override;
  std::span<const char* const> Columns() const override;
  void BindColumns(detail::Statement& stmt, int first) const override;
  void ReadColumns(const detail::Statement& stmt, int first) override;
  bool InWindow(const UWRect& window) const override { return window.Contains(insert_.x, insert_.y); }

 private:
  UWPoint insert_;
  std::u16string text_;
  std::u16string font_;
  int styleSheet_ = 0;
  double height_ = 0.0;
  UAngle rotation_;
  uint16_t attributes_[3] = {0, 0, 0};
  uint8_t mark_ = 0;
};

// A vertex: either a survey point (point != 0; its position comes from the point) or a free
// position (x, y, z), with a real that strings carry per vertex and dimensions use as bulge.
struct UDBVertex {
  ObjectId point = 0;
  UWPoint position;
  double value = 0.0;
};

// Strings (polylines); polygons and dimensions are strings with more.
class UDBPolyLine : public UDBLinework {
 public:
  explicit UDBPolyLine(USurveyDoc* doc, ObjectId id = 0) : UDBLinework(doc, id) {}
  ObjectKind GetKind() const override { return ObjectKind::kPolyLine; }

  const std::u16string& GetName() const { return name_; }
  void SetName(const std::u16string& name) { name_ = name; }
  // 0 polygon, 1 lot, 2 boundary, 3 platform (for polygons); strings keep what they are given.
  int GetSubType() const { return subType_; }
  void SetSubType(int subType) { subType_ = subType; }

  int GetCount() const { return static_cast<int>(vertices_.size()); }
  // The vertex at `index` (a default vertex when out of range).
  UDBVertex GetAt(int index) const;
  ObjectId GetIdAt(int index) const { return GetAt(index).point; }
  void Add(const UDBVertex& vertex) { vertices_.push_back(vertex); }
  void Add(ObjectId point, double value) { vertices_.push_back(UDBVertex{point, {}, value}); }
  // Removes `count` vertices from `index` on (clipped to the list).
  void RemovePtsAt(int index, int count = 1);
  // The positions of the vertices: a point vertex takes its point's position (skipped when the
  // point does not load).
  std::vector<UWPoint> GetPositions() const;
  // The position of one vertex (its point's for a point vertex); false when out of range or the
  // point does not load.
  bool GetVertexPosition(int index, UWPoint& position) const;

 protected:
  const char* Table() const override;
  std::span<const char* const> Columns() const override;
  void BindColumns(detail::Statement& stmt, int first) const override;
  void ReadColumns(const detail::Statement& stmt, int first) override;
  bool SaveChildren() override;
  bool LoadChildren() override;
  bool InWindow(const UWRect& window) const override;

  std::u16string name_;
  int subType_ = 0;
  std::vector<UDBVertex> vertices_;
  // Columns of the polygons and dimensions, stored in the same table.
  uint32_t fillColour_ = 0;
  int fillDensity_ = 0;
  int hatchStyle_ = 0;
  int fillMode_ = 0;
  UWPoint centroid_{std::nan(""), std::nan(""), 0.0};
  int type_ = 0;
  bool heightFlag_ = false;
  double height_ = 0.0;
};

class UDBPolygon : public UDBPolyLine {
 public:
  explicit UDBPolygon(USurveyDoc* doc, ObjectId id = 0) : UDBPolyLine(doc, id) {}
  ObjectKind GetKind() const override { return ObjectKind::kPolygon; }
  uint32_t GetFillColor() const { return fillColour_; }
  void SetFillColor(uint32_t colour) { fillColour_ = colour; }
  int GetFillDensity() const { return fillDensity_; }
  void SetFillDensity(int density) { fillDensity_ = density; }
  int GetHatchStyle() const { return hatchStyle_; }
  void SetHatchStyle(int style) { hatchStyle_ = style; }
  int GetFillMode() const { return fillMode_; }
  void SetFillMode(int mode) { fillMode_ = mode; }
  // The enclosed area (shoelace formula over the vertex positions, always positive).
  double GetArea() const;
  // Stores the centroid from the vertex positions; NaN without vertices.
  void SetCentroid();
  UWPoint GetCentroid() const { return centroid_; }
};

class UDBDimension : public UDBPolyLine {
 public:
  explicit UDBDimension(USurveyDoc* doc, ObjectId id = 0) : UDBPolyLine(doc, id) {}
  ObjectKind GetKind() const override { return ObjectKind::kDimension; }
  int GetType() const { return type_; }
  void SetType(int type) { type_ = type; }
  bool GetHeightFlag() const { return heightFlag_; }
  void SetHeightFlag(bool flag) { heightFlag_ = flag; }
  double GetHeight() const { return height_; }
  void SetHeight(double height) { height_ = height; }
  // A free vertex: position and bulge.
  using UDBPolyLine::Add;
  void Add(const UWPoint& position, double bulge) { vertices_.push_back(UDBVertex{0, position, bulge}); }
};

}  // namespace kdx
