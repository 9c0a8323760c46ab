/*
 * Holds the record layouts as constant rows of name, kind, width, decimals and required flag,
 * followed by the record lengths the validators expect. No offset is stored: a field starts where
 * the widths of the rows before it end, so adding, resizing or moving a row shifts the fields
 * behind it. The static_asserts at the end add up each table at compile time and compare it with
 * its length, so a row and its constant have to be changed together. Swapping two rows keeps the
 * sum and is not noticed by the length checks.
 */
#pragma once
// The seven record layouts of the flat files, as doc/formats.md describes them. Every validator cuts
// its records by walking one of these tables from the first row to the last.
#include "upload/FieldDef.h"

namespace upload {

// fieldCheck compares the flag with 1. It matters for text and date-times only: a number has to
// pass numCheck even when its row says optional.
inline constexpr std::int16_t kRequired = 1;
inline constexpr std::int16_t kOptional = 0;

// Manifest header record.
inline constexpr FieldDef mftHeadFields[] = {
    {1, "APPL_TYPE", FIELD_TEXT, 1, 0, kRequired},      {2, "VOYAGE_NO", FIELD_TEXT, 32, 0, kRequired},
    {3, "SHIP_ID", FIELD_TEXT, 15, 0, kRequired},       {4, "I_E_FLAG", FIELD_TEXT, 1, 0, kRequired},
    {5, "SHIP_NAME_CN", FIELD_TEXT, 32, 0, kRequired},  {6, "SHIP_NAME_EN", FIELD_TEXT, 32, 0, kOptional},
    {7, "T_GROSS_WT", FIELD_NUMBER, 18, 5, kRequired},  {8, "T_PACK_NO", FIELD_NUMBER, 18, 0, kRequired},
    {9, "BILL_NUM", FIELD_NUMBER, 4, 0, kRequired},     {10, "TRAF_MODE", FIELD_TEXT, 1, 0, kRequired},
    {11, "I_E_DATE", FIELD_DATETIME, 12, 0, kRequired}, {12, "L_D_PORT", FIELD_TEXT, 6, 0, kRequired},
    {13, "I_E_PORT", FIELD_TEXT, 4, 0, kRequired},
};

// Manifest list record: one sub-waybill.
inline constexpr FieldDef mftListFields[] = {
    {1, "APPL_TYPE", FIELD_TEXT, 1, 0, kRequired},    {2, "VOYAGE_NO", FIELD_TEXT, 32, 0, kRequired},
    {3, "BILL_NO", FIELD_TEXT, 32, 0, kRequired},     {4, "SHIP_ID", FIELD_TEXT, 15, 0, kRequired},
    {5, "MAIN_G_NAME", FIELD_TEXT, 50, 0, kRequired}, {6, "PACK_NO", FIELD_NUMBER, 18, 0, kRequired},
    {7, "GROSS_WT", FIELD_NUMBER, 18, 5, kRequired},  {8, "TOTAL_VALUE", FIELD_NUMBER, 11, 2, kRequired},
    {9, "CURR_CODE", FIELD_TEXT, 3, 0, kRequired},
};

// Declaration header record. The short form stops after NOTES; the long form adds the declarant.
inline constexpr FieldDef entHeadFields[] = {
    {1, "APPL_TYPE", FIELD_TEXT, 1, 0, kRequired},     {2, "VOYAGE_NO", FIELD_TEXT, 32, 0, kRequired},
    {3, "BILL_NO", FIELD_TEXT, 32, 0, kRequired},      {4, "SHIP_ID", FIELD_TEXT, 15, 0, kRequired},
    {5, "I_E_FLAG", FIELD_TEXT, 1, 0, kRequired},      {6, "TRAF_MODE", FIELD_TEXT, 1, 0, kRequired},
    {7, "I_E_PORT", FIELD_TEXT, 4, 0, kRequired},      {8, "L_D_PORT", FIELD_TEXT, 6, 0, kOptional},
    {9, "TRAF_NAME", FIELD_TEXT, 32, 0, kRequired},    {10, "OWNER_NAME", FIELD_TEXT, 50, 0, kRequired},
    {11, "SEND_NAME", FIELD_TEXT, 50, 0, kOptional},   {12, "SEND_COUNTRY", FIELD_TEXT, 3, 0, kOptional},
    {13, "SEND_CITY", FIELD_TEXT, 50, 0, kOptional},   {14, "SEND_ID", FIELD_TEXT, 20, 0, kOptional},
    {15, "MAIN_G_NAME", FIELD_TEXT, 50, 0, kRequired}, {16, "PACK_NO", FIELD_NUMBER, 18, 0, kRequired},
    {17, "GROSS_WT", FIELD_NUMBER, 18, 5, kRequired},  {18, "TOTAL_VALUE", FIELD_NUMBER, 13, 2, kRequired},
    {19, "CURR_CODE", FIELD_TEXT, 3, 0, kRequired},    {20, "I_E_DATE", FIELD_DATETIME, 12, 0, kRequired},
    {21, "ENTRY_TYPE", FIELD_TEXT, 1, 0, kRequired},   {22, "TRADE_MODE", FIELD_TEXT, 4, 0, kRequired},
    {23, "NOTES", FIELD_TEXT, 30, 0, kOptional},       {24, "DECL_CODE", FIELD_TEXT, 10, 0, kOptional},
    {25, "DECL_NAME", FIELD_TEXT, 200, 0, kOptional},
};
// Rows 1 to 23, APPL_TYPE to NOTES. A row inserted before NOTES must raise this count, or the
// short form loses its last field.
inline constexpr int kEntShortHeadFieldCount = 23;

// Declaration list record: one goods line.
inline constexpr FieldDef entListFields[] = {
    {1, "APPL_TYPE", FIELD_TEXT, 1, 0, kRequired},      {2, "VOYAGE_NO", FIELD_TEXT, 32, 0, kRequired},
    {3, "BILL_NO", FIELD_TEXT, 32, 0, kRequired},       {4, "CODE_TS", FIELD_TEXT, 16, 0, kRequired},
    {5, "G_NAME", FIELD_TEXT, 50, 0, kRequired},        {6, "G_MODEL", FIELD_TEXT, 50, 0, kOptional},
    {7, "ORIGIN_COUNTRY", FIELD_TEXT, 3, 0, kOptional}, {8, "G_NUM", FIELD_NUMBER, 18, 0, kRequired},
    {9, "G_UNIT", FIELD_TEXT, 3, 0, kRequired},         {10, "G_GROSS_WT", FIELD_NUMBER, 18, 5, kRequired},
    {11, "G_VALUE", FIELD_NUMBER, 11, 2, kRequired},    {12, "CURR_CODE", FIELD_TEXT, 3, 0, kRequired},
    {13, "DECL_TOTAL", FIELD_NUMBER, 18, 2, kRequired}, {14, "TRADE_TYPE", FIELD_TEXT, 1, 0, kRequired},
};

// Transfer declaration header record.
inline constexpr FieldDef trnHeadFields[] = {
    {1, "PRE_TRN_ID", FIELD_TEXT, 8, 0, kRequired},  {2, "SHIP_ID", FIELD_TEXT, 15, 0, kRequired},
    {3, "VOYAGE_NO", FIELD_TEXT, 32, 0, kRequired},  {4, "TRAF_MODE", FIELD_TEXT, 1, 0, kRequired},
    {5, "I_E_PORT", FIELD_TEXT, 6, 0, kRequired},    {6, "I_E_FLAG", FIELD_TEXT, 1, 0, kRequired},
    {7, "DECL_PORT", FIELD_TEXT, 6, 0, kOptional},   {8, "I_E_DATE", FIELD_DATETIME, 12, 0, kRequired},
    {9, "D_DATE", FIELD_DATETIME, 12, 0, kRequired},
};

// Transfer declaration list record: the voyage and bill of one consignment.
inline constexpr FieldDef trnListFields[] = {
    {1, "VOYAGE_NO", FIELD_TEXT, 32, 0, kRequired},
    {2, "BILL_NO", FIELD_TEXT, 32, 0, kRequired},
};

// Entrustment filing record. The two dates are plain text: only their presence is checked.
inline constexpr FieldDef copFields[] = {
    {1, "APPL_TYPE", FIELD_TEXT, 1, 0, kRequired},  {2, "TRADE_CODE", FIELD_TEXT, 10, 0, kRequired},
    {3, "DECL_CODE", FIELD_TEXT, 10, 0, kRequired}, {4, "CUSTOMS_CODE", FIELD_TEXT, 4, 0, kRequired},
    {5, "BEGIN_DATE", FIELD_TEXT, 8, 0, kRequired}, {6, "END_DATE", FIELD_TEXT, 8, 0, kRequired},
};

// Record lengths as the length items of a data line state them.
inline constexpr int kMftHeadLength = 177;
// GROSS_WT takes 19 characters and TOTAL_VALUE 12, one more than their digits, because the decimal
// point is on the line too.
inline constexpr int kMftListLength = 182;
// ENTRY_TYPE starts at 413; its 1 character, the 4 of TRADE_MODE and the 30 of NOTES bring the
// record to 448.
inline constexpr int kEntShortHeadLength = 448;
// The short form plus DECL_CODE (10) and DECL_NAME (200): 448 + 210 = 658.
inline constexpr int kEntLongHeadLength = 658;
// The lengths in the table add up to 256; the points of G_GROSS_WT, G_VALUE and DECL_TOTAL make it
// 259.
inline constexpr int kEntListLength = 259;
// I_E_PORT is 6 characters wide here but 4 in the manifest and declaration headers, so rows cannot
// be copied between the tables unchanged.
inline constexpr int kTrnHeadLength = 93;
inline constexpr int kTrnListLength = 64;
// 1 + 10 + 10 + 4 + 8 + 8, with no point to add since the record has no numbers.
inline constexpr int kCopRecordLength = 41;

// RecordWidth is constexpr, so a table that no longer matches its length stops the build instead
// of making the validators cut records at the wrong places.
static_assert(RecordWidth(mftHeadFields) == kMftHeadLength);
static_assert(RecordWidth(mftListFields) == kMftListLength);
// The array is turned into a FieldTable first because only the span offers first().
static_assert(RecordWidth(FieldTable(entHeadFields).first(kEntShortHeadFieldCount)) == kEntShortHeadLength);
static_assert(RecordWidth(entHeadFields) == kEntLongHeadLength);
static_assert(RecordWidth(entListFields) == kEntListLength);
static_assert(RecordWidth(trnHeadFields) == kTrnHeadLength);
static_assert(RecordWidth(trnListFields) == kTrnListLength);
static_assert(RecordWidth(copFields) == kCopRecordLength);
// The class A test in DeclarationValidator.cpp reads this character straight from the line, before
// any field is checked. The total length alone would not protect it: swapping ENTRY_TYPE with
// TRADE_MODE still gives 448 but moves the entry type to 417, and the test would then look at a
// character of the trade mode.
static_assert(FieldOffset(entHeadFields, "ENTRY_TYPE") == 413);

}  // namespace upload
