#include "Schema.h"

namespace velvena {

namespace {
using D = DefaultValue;

std::vector<TableDef> buildTables()
{
    return {
    {QStringLiteral("_test"), {
    }},
    {QStringLiteral("add_fields"), {
        {QStringLiteral("id"), ColType::Int, D::none()},
        {QStringLiteral("field_name"), ColType::Text, D::empty()},
        {QStringLiteral("field_table"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("field_type"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("sortorder"), ColType::Int, D::none()},
        {QStringLiteral("field_desc"), ColType::Text, D::empty()},
        {QStringLiteral("active"), ColType::Bool, D::ofBool(true)},
        {QStringLiteral("field_default"), ColType::Text, D::empty()},
    }},
    {QStringLiteral("add_fields_data"), {
        {QStringLiteral("id"), ColType::Int, D::none()},
        {QStringLiteral("field_id"), ColType::Int, D::none()},
        {QStringLiteral("field_value"), ColType::Memo, D::empty()},
        {QStringLiteral("parent_id"), ColType::Int, D::none()},
    }},
    {QStringLiteral("bonuses"), {
        {QStringLiteral("id"), ColType::Int, D::none()},
        {QStringLiteral("bonus_type"), ColType::Int, D::none()},
        {QStringLiteral("client_id"), ColType::Int, D::none()},
        {QStringLiteral("sdate"), ColType::Date, D::ofDate(1900, 1, 1, 0, 0)},
        {QStringLiteral("description"), ColType::Text, D::empty()},
        {QStringLiteral("bonus_value"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("bonus_display"), ColType::Text, D::empty()},
    }},
    {QStringLiteral("cancellation"), {
        {QStringLiteral("cashbox_id"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("comment"), ColType::Text, D::none()},
        {QStringLiteral("id"), ColType::Int, D::none()},
        {QStringLiteral("id_master"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("payment_id"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("price"), ColType::Float, D::ofNumber(0)},
        {QStringLiteral("sdate"), ColType::Date, D::none()},
        {QStringLiteral("store"), ColType::Text, D::none()},
    }},
    {QStringLiteral("cashboxes"), {
        {QStringLiteral("active"), ColType::Bool, D::ofBool(true)},
        {QStringLiteral("description"), ColType::Text, D::empty()},
        {QStringLiteral("icon_idx"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("id"), ColType::Int, D::none()},
        {QStringLiteral("lastchange"), ColType::Date, D::ofDate(1900, 1, 1, 0, 0)},
        {QStringLiteral("show_in_common_balance"), ColType::Bool, D::ofBool(true)},
        {QStringLiteral("sname"), ColType::Text, D::empty()},
        {QStringLiteral("sortorder"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("summ"), ColType::Float, D::ofNumber(0)},
    }},
    // Each cash box's net movement on each day (midnight), in whole kopecks, kept by triggers on
    // the money documents, so that a balance at a day's end adds up days instead of the whole
    // history of documents.
    {QStringLiteral("cashbox_days"), {
        {QStringLiteral("id"), ColType::Int, D::none()},
        {QStringLiteral("cashbox_id"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("sdate"), ColType::Date, D::none()},
        {QStringLiteral("net"), ColType::BigInt, D::ofNumber(0)},
    }},
    // Each cash box's net of all its dated documents, in kopecks, kept by the same triggers: the
    // balance at the end of a recent day is this less the few days after it, however long the
    // history.
    {QStringLiteral("cashbox_totals"), {
        {QStringLiteral("id"), ColType::Int, D::none()},
        {QStringLiteral("cashbox_id"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("net"), ColType::BigInt, D::ofNumber(0)},
    }},
    // The number of records and, per sum, how many records have it and their total in kopecks,
    // kept by triggers on records: one row, so that the average check of the whole history is
    // read without going through it.
    {QStringLiteral("records_totals"), {
        {QStringLiteral("id"), ColType::Int, D::none()},
        {QStringLiteral("records"), ColType::BigInt, D::ofNumber(0)},
        {QStringLiteral("price_n"), ColType::BigInt, D::ofNumber(0)},
        {QStringLiteral("price_k"), ColType::BigInt, D::ofNumber(0)},
        {QStringLiteral("services_n"), ColType::BigInt, D::ofNumber(0)},
        {QStringLiteral("services_k"), ColType::BigInt, D::ofNumber(0)},
        {QStringLiteral("materials_n"), ColType::BigInt, D::ofNumber(0)},
        {QStringLiteral("materials_k"), ColType::BigInt, D::ofNumber(0)},
    }},
    // The same per staff member: how many of its records are listed as works (blocked time is
    // not) and the three sums of all its records, in kopecks, kept by the same triggers, so that
    // the work count over the whole history reads a row per staff member.
    {QStringLiteral("records_master_totals"), {
        {QStringLiteral("id"), ColType::Int, D::none()},
        {QStringLiteral("master_id"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("works"), ColType::BigInt, D::ofNumber(0)},
        {QStringLiteral("price_k"), ColType::BigInt, D::ofNumber(0)},
        {QStringLiteral("services_k"), ColType::BigInt, D::ofNumber(0)},
        {QStringLiteral("materials_k"), ColType::BigInt, D::ofNumber(0)},
    }},
    // How many records start in each month (the month as yyyymm), kept by triggers on records:
    // the visits chart reads a row per month, however many visits the months hold.
    {QStringLiteral("records_months"), {
        {QStringLiteral("id"), ColType::Int, D::none()},
        {QStringLiteral("month"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("n"), ColType::BigInt, D::ofNumber(0)},
    }},
    // How many clients there are, of each gender, and their discounts added up, kept by triggers
    // on clients: one row, so that the desktop's client statistics do not go through the clients.
    {QStringLiteral("clients_totals"), {
        {QStringLiteral("id"), ColType::Int, D::none()},
        {QStringLiteral("clients"), ColType::BigInt, D::ofNumber(0)},
        {QStringLiteral("women"), ColType::BigInt, D::ofNumber(0)},
        {QStringLiteral("men"), ColType::BigInt, D::ofNumber(0)},
        {QStringLiteral("other_gender"), ColType::BigInt, D::ofNumber(0)},
        {QStringLiteral("discount_n"), ColType::BigInt, D::ofNumber(0)},
        {QStringLiteral("discount_sum"), ColType::Float, D::ofNumber(0)},
        // The clients with a birthday and their birth years added up: the average age starts
        // from these and takes away the few birthdays it leaves out.
        {QStringLiteral("birthdays"), ColType::BigInt, D::ofNumber(0)},
        {QStringLiteral("birth_years"), ColType::BigInt, D::ofNumber(0)},
        // Goes up at every client added or removed and at every change of a client's name, phone
        // or birthday: a list of coming birthdays read at one value is still the list at the same
        // value, on any workstation.
        {QStringLiteral("revision"), ColType::BigInt, D::ofNumber(0)},
    }},
    // Every ending of every client's phone, kept by triggers on clients: a fragment typed anywhere
    // in a phone is the beginning of one of its endings, found along their index instead of
    // looking at every client's phone.
    {QStringLiteral("client_phone_endings"), {
        {QStringLiteral("id"), ColType::Int, D::none()},
        {QStringLiteral("client_id"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("ending"), ColType::Text, D::none()},
    }},
    // The numbers 1 to 255, one a row: where in a phone its endings start (a trigger cannot count
    // by itself on either engine).
    {QStringLiteral("phone_positions"), {
        {QStringLiteral("id"), ColType::Int, D::none()},
        {QStringLiteral("n"), ColType::Int, D::none()},
    }},
    // How many clients were born at each birthday value, kept by the same triggers: the average
    // age reads a row per birthday instead of a row per client.
    {QStringLiteral("clients_birthdays"), {
        {QStringLiteral("id"), ColType::Int, D::none()},
        {QStringLiteral("day"), ColType::Date, D::none()},
        {QStringLiteral("n"), ColType::BigInt, D::ofNumber(0)},
    }},
    // How many clients have their birthday on each day of the year ("MM-dd"), kept by the same
    // triggers: the clients whose birthday is still to come this year in at most 366 rows.
    {QStringLiteral("clients_monthdays"), {
        {QStringLiteral("id"), ColType::Int, D::none()},
        {QStringLiteral("monthday"), ColType::Text, D::none()},
        {QStringLiteral("n"), ColType::BigInt, D::ofNumber(0)},
    }},
    // How many money documents there are and what they add up to, in kopecks, for each kind
    // (1 costs, 2 incomes, 3 transfers), category (cost category or income source), cash box,
    // payment kind and visibility (1 shown, 0 hidden), kept by triggers on the documents: the
    // finances window's lists count and total the whole history without going through it. A
    // missing reference is kept as -1; transfers are counted by visibility alone.
    {QStringLiteral("money_totals"), {
        {QStringLiteral("id"), ColType::Int, D::none()},
        {QStringLiteral("doc"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("category_id"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("cashbox_id"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("payment_id"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("active"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("n"), ColType::BigInt, D::ofNumber(0)},
        {QStringLiteral("kopecks"), ColType::BigInt, D::ofNumber(0)},
    }},
    {QStringLiteral("categories"), {
        {QStringLiteral("active"), ColType::Bool, D::ofBool(true)},
        {QStringLiteral("description"), ColType::Text, D::empty()},
        {QStringLiteral("id"), ColType::Int, D::none()},
        {QStringLiteral("parent_id"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("sname"), ColType::Text, D::none()},
        {QStringLiteral("sortorder"), ColType::Int, D::ofNumber(0)},
    }},
    {QStringLiteral("certificates"), {
        {QStringLiteral("active"), ColType::Bool, D::ofBool(true)},
        {QStringLiteral("number"), ColType::Text, D::empty()},
        {QStringLiteral("id"), ColType::Int, D::none()},
        {QStringLiteral("client_id"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("sname"), ColType::Text, D::none()},
        {QStringLiteral("price"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("balance"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("added_to_base"), ColType::Date, D::ofDate(1900, 1, 1, 0, 0)},
        {QStringLiteral("until_date"), ColType::Date, D::ofDate(1900, 1, 1, 0, 0)},
    }},
    {QStringLiteral("client_subscriptions"), {
        {QStringLiteral("active"), ColType::Bool, D::ofBool(true)},
        {QStringLiteral("num"), ColType::Text, D::empty()},
        {QStringLiteral("id"), ColType::Int, D::none()},
        {QStringLiteral("client_id"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("subscription_id"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("svalue"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("sdate_buy"), ColType::Date, D::ofDate(1900, 1, 1, 0, 0)},
        {QStringLiteral("sdate_until"), ColType::Date, D::ofDate(1900, 1, 1, 0, 0)},
    }},
    {QStringLiteral("clients"), {
        {QStringLiteral("added_to_base"), ColType::Date, D::ofDate(1900, 1, 1, 0, 0)},
        {QStringLiteral("adress"), ColType::Text, D::empty()},
        {QStringLiteral("balance"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("birthday"), ColType::Date, D::ofDate(1900, 1, 1, 0, 0)},
        {QStringLiteral("city"), ColType::Text, D::empty()},
        {QStringLiteral("comment"), ColType::Text, D::empty()},
        {QStringLiteral("contacts"), ColType::Text, D::empty()},
        {QStringLiteral("debt"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("discount"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("email"), ColType::Text, D::empty()},
        {QStringLiteral("gender"), ColType::Text, D::ofText(QStringLiteral("Мужской"))},
        {QStringLiteral("group_id"), ColType::Int, D::ofNumber(1)},
        {QStringLiteral("id"), ColType::Int, D::none()},
        {QStringLiteral("id_intosalonreason"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("isblocked"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("lastvisite"), ColType::Date, D::ofDate(1900, 1, 1, 0, 0)},
        {QStringLiteral("notifyemail"), ColType::Bool, D::ofBool(true)},
        {QStringLiteral("notifysms"), ColType::Bool, D::ofBool(true)},
        {QStringLiteral("photo"), ColType::Text, D::empty()},
        {QStringLiteral("profession"), ColType::Text, D::empty()},
        {QStringLiteral("referal_id"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("sname"), ColType::Text, D::empty()},
        {QStringLiteral("sortorder"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("telephone"), ColType::Text, D::empty()},
        {QStringLiteral("source_in"), ColType::Text, D::empty()},
        {QStringLiteral("bonuses"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("dont_use_bonuses"), ColType::Bool, D::ofBool(false)},
    }},
    {QStringLiteral("consumables"), {
        {QStringLiteral("id"), ColType::Int, D::none()},
        {QStringLiteral("comment"), ColType::Text, D::empty()},
    }},
    {QStringLiteral("costs"), {
        {QStringLiteral("active"), ColType::Bool, D::ofBool(true)},
        {QStringLiteral("cashbox_id"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("category_id"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("description"), ColType::Text, D::empty()},
        {QStringLiteral("id"), ColType::Int, D::none()},
        {QStringLiteral("order_num"), ColType::Text, D::empty()},
        {QStringLiteral("payment_id"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("responsible"), ColType::Text, D::empty()},
        {QStringLiteral("sdate"), ColType::Date, D::ofDate(1950, 1, 1, 0, 0)},
        {QStringLiteral("subject"), ColType::Text, D::empty()},
        {QStringLiteral("summ"), ColType::Float, D::ofNumber(0)},
        {QStringLiteral("summ_pay"), ColType::Float, D::ofNumber(0)},
        {QStringLiteral("title"), ColType::Text, D::empty()},
    }},
    {QStringLiteral("costs_categories"), {
        {QStringLiteral("active"), ColType::Bool, D::ofBool(true)},
        {QStringLiteral("description"), ColType::Text, D::empty()},
        {QStringLiteral("id"), ColType::Int, D::none()},
        {QStringLiteral("parent_id"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("sname"), ColType::Text, D::empty()},
        {QStringLiteral("sortorder"), ColType::Int, D::ofNumber(0)},
    }},
    {QStringLiteral("contacts"), {
        {QStringLiteral("active"), ColType::Bool, D::ofBool(true)},
        {QStringLiteral("description"), ColType::Memo, D::empty()},
        {QStringLiteral("id"), ColType::Int, D::none()},
        {QStringLiteral("sname"), ColType::Text, D::empty()},
        {QStringLiteral("sortorder"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("phone"), ColType::Text, D::empty()},
        {QStringLiteral("address"), ColType::Text, D::empty()},
        {QStringLiteral("city"), ColType::Text, D::empty()},
        {QStringLiteral("email"), ColType::Text, D::empty()},
        {QStringLiteral("site"), ColType::Text, D::empty()},
        {QStringLiteral("person"), ColType::Text, D::empty()},
        {QStringLiteral("other"), ColType::Text, D::empty()},
    }},
    {QStringLiteral("dayreport"), {
        {QStringLiteral("id"), ColType::Int, D::none()},
        {QStringLiteral("master_id"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("master_name"), ColType::Text, D::empty()},
        {QStringLiteral("price_materials"), ColType::Float, D::ofNumber(0)},
        {QStringLiteral("price_services"), ColType::Float, D::ofNumber(0)},
        {QStringLiteral("price_summary"), ColType::Float, D::ofNumber(0)},
        {QStringLiteral("sdate"), ColType::Date, D::ofDate(2014, 1, 1, 0, 0)},
    }},
    {QStringLiteral("discounts"), {
        {QStringLiteral("active"), ColType::Bool, D::ofBool(true)},
        {QStringLiteral("comment"), ColType::Text, D::empty()},
        {QStringLiteral("discount"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("id"), ColType::Int, D::none()},
        {QStringLiteral("notification"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("summ"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("summ_to"), ColType::Int, D::ofNumber(0)},
    }},
    {QStringLiteral("finance_sources"), {
        {QStringLiteral("active"), ColType::Bool, D::ofBool(true)},
        {QStringLiteral("description"), ColType::Text, D::empty()},
        {QStringLiteral("icon_idx"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("id"), ColType::Int, D::none()},
        {QStringLiteral("parent_id"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("sname"), ColType::Text, D::empty()},
        {QStringLiteral("sortorder"), ColType::Int, D::ofNumber(0)},
    }},
    {QStringLiteral("finances"), {
        {QStringLiteral("active"), ColType::Bool, D::ofBool(true)},
        {QStringLiteral("cashbox_id"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("comment"), ColType::Text, D::empty()},
        {QStringLiteral("id"), ColType::Int, D::none()},
        {QStringLiteral("order_num"), ColType::Text, D::empty()},
        {QStringLiteral("payment_id"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("responsible"), ColType::Text, D::empty()},
        {QStringLiteral("sdate"), ColType::Date, D::ofDate(1900, 1, 1, 0, 0)},
        {QStringLiteral("source_id"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("stype"), ColType::Text, D::empty()},
        {QStringLiteral("subject"), ColType::Text, D::empty()},
        {QStringLiteral("summ"), ColType::Float, D::ofNumber(0)},
        {QStringLiteral("title"), ColType::Text, D::empty()},
    }},
    {QStringLiteral("groups"), {
        {QStringLiteral("active"), ColType::Bool, D::ofBool(true)},
        {QStringLiteral("description"), ColType::Memo, D::empty()},
        {QStringLiteral("discount"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("groupint"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("id"), ColType::Int, D::none()},
        {QStringLiteral("needbalance"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("sfullname"), ColType::Text, D::empty()},
        {QStringLiteral("sname"), ColType::Text, D::empty()},
        {QStringLiteral("sortorder"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("parent_id"), ColType::Int, D::ofNumber(0)},
    }},
    {QStringLiteral("intoreasons"), {
        {QStringLiteral("active"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("description"), ColType::Text, D::empty()},
        {QStringLiteral("id"), ColType::Int, D::none()},
        {QStringLiteral("sname"), ColType::Text, D::empty()},
        {QStringLiteral("sortorder"), ColType::Int, D::ofNumber(0)},
    }},
    {QStringLiteral("itemsin"), {
        {QStringLiteral("id"), ColType::Int, D::none()},
        {QStringLiteral("id_material"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("id_reciept"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("materialname"), ColType::Text, D::none()},
        {QStringLiteral("scount"), ColType::Float, D::ofNumber(0)},
    }},
    {QStringLiteral("itemsout"), {
        {QStringLiteral("id"), ColType::Int, D::none()},
        {QStringLiteral("id_cancellation"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("id_material"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("id_record"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("price"), ColType::Float, D::ofNumber(0)},
        {QStringLiteral("scount"), ColType::Float, D::ofNumber(0)},
        // A visit's consumable line: the count whose stock it has moved (see usematerials).
        {QStringLiteral("stock_moved"), ColType::Float, D::none()},
    }},
    {QStringLiteral("logs"), {
        {QStringLiteral("actiontext"), ColType::Text, D::empty()},
        {QStringLiteral("id"), ColType::Int, D::none()},
        {QStringLiteral("lvl"), ColType::Int, D::ofNumber(1)},
        {QStringLiteral("sdate"), ColType::Date, D::ofDate(1950, 1, 1, 0, 0)},
        {QStringLiteral("user_id"), ColType::Int, D::ofNumber(0)},
    }},
    {QStringLiteral("masters"), {
        {QStringLiteral("active"), ColType::Bool, D::ofBool(true)},
        {QStringLiteral("adress"), ColType::Text, D::none()},
        {QStringLiteral("birthday"), ColType::Date, D::ofDate(1950, 1, 1, 0, 0)},
        {QStringLiteral("canpercent"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("cansalary"), ColType::Bool, D::ofBool(true)},
        {QStringLiteral("color"), ColType::Text, D::ofText(QStringLiteral("clWhite"))},
        {QStringLiteral("comment"), ColType::Text, D::none()},
        {QStringLiteral("email"), ColType::Text, D::empty()},
        {QStringLiteral("id"), ColType::Int, D::none()},
        {QStringLiteral("id_status"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("percent"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("phone"), ColType::Text, D::none()},
        {QStringLiteral("photo"), ColType::Text, D::empty()},
        {QStringLiteral("salary"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("sdateworkstart"), ColType::Date, D::none()},
        {QStringLiteral("sname"), ColType::Text, D::none()},
        {QStringLiteral("sortorder"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("percentsales"), ColType::Int, D::ofNumber(0)},
    }},
    {QStringLiteral("materials"), {
        {QStringLiteral("active"), ColType::Bool, D::ofBool(true)},
        {QStringLiteral("article"), ColType::Text, D::empty()},
        {QStringLiteral("capacity"), ColType::Text, D::empty()},
        {QStringLiteral("code"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("description"), ColType::Text, D::empty()},
        {QStringLiteral("discount"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("icount"), ColType::Float, D::ofNumber(0)},
        {QStringLiteral("id"), ColType::Int, D::none()},
        {QStringLiteral("id_category"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("id_manufacturer"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("id_store"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("price"), ColType::Float, D::ofNumber(0)},
        {QStringLiteral("price_purchase"), ColType::Money, D::ofNumber(0)},
        {QStringLiteral("pricemin"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("sellcount"), ColType::Float, D::ofNumber(0)},
        {QStringLiteral("sname"), ColType::Text, D::empty()},
        {QStringLiteral("sortorder"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("storeitem"), ColType::Text, D::empty()},
        {QStringLiteral("unit"), ColType::Text, D::ofText(QStringLiteral("шт."))},
        {QStringLiteral("unit_sell"), ColType::Text, D::ofText(QStringLiteral("мл"))},
        {QStringLiteral("unlimited"), ColType::Bool, D::ofBool(false)},
    }},
    {QStringLiteral("mcategories"), {
        {QStringLiteral("active"), ColType::Bool, D::ofBool(true)},
        {QStringLiteral("description"), ColType::Text, D::empty()},
        {QStringLiteral("id"), ColType::Int, D::none()},
        {QStringLiteral("sname"), ColType::Text, D::empty()},
        {QStringLiteral("sortorder"), ColType::Int, D::ofNumber(1)},
    }},
    {QStringLiteral("movements"), {
        {QStringLiteral("active"), ColType::Bool, D::ofBool(true)},
        {QStringLiteral("cashbox_from_id"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("cashbox_to_id"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("category_id"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("comment"), ColType::Text, D::empty()},
        {QStringLiteral("id"), ColType::Int, D::none()},
        {QStringLiteral("responsible"), ColType::Text, D::empty()},
        {QStringLiteral("sdate"), ColType::Date, D::ofDate(1950, 1, 1, 0, 0)},
        {QStringLiteral("summ"), ColType::Float, D::ofNumber(0)},
    }},
    {QStringLiteral("payments"), {
        {QStringLiteral("active"), ColType::Bool, D::ofBool(true)},
        {QStringLiteral("hint"), ColType::Text, D::empty()},
        {QStringLiteral("id"), ColType::Int, D::none()},
        {QStringLiteral("sname"), ColType::Text, D::empty()},
        {QStringLiteral("sortorder"), ColType::Int, D::ofNumber(0)},
    }},
    {QStringLiteral("reciepts"), {
        {QStringLiteral("cashbox_id"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("comment"), ColType::Text, D::none()},
        {QStringLiteral("id"), ColType::Int, D::none()},
        {QStringLiteral("id_master"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("payment_id"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("price"), ColType::Float, D::ofNumber(0)},
        {QStringLiteral("provider"), ColType::Text, D::none()},
        {QStringLiteral("sdate"), ColType::Date, D::none()},
    }},
    {QStringLiteral("records"), {
        {QStringLiteral("cashbox_id"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("comment"), ColType::Text, D::empty()},
        {QStringLiteral("completed"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("description"), ColType::Memo, D::empty()},
        {QStringLiteral("id"), ColType::Int, D::none()},
        {QStringLiteral("id_client"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("id_master"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("id_payment"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("num"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("sdate"), ColType::Date, D::ofDate(2014, 1, 1, 9, 0)},
        {QStringLiteral("sdate2"), ColType::Date, D::ofDate(2014, 1, 1, 9, 30)},
        {QStringLiteral("status_id"), ColType::Int, D::ofNumber(1)},
        {QStringLiteral("summ_materials"), ColType::Float, D::ofNumber(0)},
        {QStringLiteral("summ_services"), ColType::Float, D::ofNumber(0)},
        // Money to the kopeck: a price of 1700,50 is the visit's own figure, as its income keeps it.
        {QStringLiteral("summprice"), ColType::Money, D::ofNumber(0)},
        {QStringLiteral("title"), ColType::Text, D::empty()},
        {QStringLiteral("summ_bonuses"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("date_create"), ColType::Date, D::ofDate(2014, 1, 1, 9, 0)},
        {QStringLiteral("date_update"), ColType::Date, D::ofDate(2014, 1, 1, 9, 0)},
        {QStringLiteral("color"), ColType::Text, D::empty()},
        {QStringLiteral("id_payment2"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("id_payment3"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("summprice_p1"), ColType::Money, D::ofNumber(0)},
        {QStringLiteral("summprice_p2"), ColType::Money, D::ofNumber(0)},
        {QStringLiteral("summprice_p3"), ColType::Money, D::ofNumber(0)},
        // What the visit's payment did to its client's amounts, so that taking the payment back or
        // changing its price restores exactly that: the client it went to, the amount, and the
        // signed change of balance and debt. A paid amount of 0 means nothing is stored.
        {QStringLiteral("paid_client_id"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("paid_amount"), ColType::Money, D::ofNumber(0)},
        {QStringLiteral("paid_balance_moved"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("paid_debt_moved"), ColType::Int, D::ofNumber(0)},
        // What the visit's cashback accrual and its bonus payment moved in the client's bonuses, so
        // that saving the visit again moves only the difference and taking the payment back
        // returns exactly that.
        {QStringLiteral("bonus_accrued"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("bonus_paid"), ColType::Int, D::ofNumber(0)},
        // The referrer the visit names (kept while it is unpaid, so that marking it paid again
        // rewards the referrer again), and what its paid mark did about the referral: whether it
        // set the client's referrer, the referrer the client had before, and the bonuses the
        // referrer got. Taking the payment back restores exactly that.
        {QStringLiteral("referral_id"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("referral_set"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("referral_before"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("referral_bonus"), ColType::Int, D::ofNumber(0)},
    }},
    {QStringLiteral("reminders"), {
        {QStringLiteral("record_id"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("remind_text"), ColType::Text, D::empty()},
        {QStringLiteral("active"), ColType::Bool, D::ofBool(true)},
        {QStringLiteral("id"), ColType::Int, D::none()},
        {QStringLiteral("remind_type"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("remind_sms_number"), ColType::Text, D::empty()},
        {QStringLiteral("remind_sms_text"), ColType::Text, D::empty()},
        {QStringLiteral("sdate"), ColType::Date, D::none()},
        {QStringLiteral("sname"), ColType::Text, D::empty()},
    }},
    {QStringLiteral("salary"), {
        {QStringLiteral("comment"), ColType::Text, D::empty()},
        {QStringLiteral("confirmed"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("date_edit"), ColType::Date, D::none()},
        {QStringLiteral("id"), ColType::Int, D::none()},
        {QStringLiteral("master_id"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("salary"), ColType::Money, D::ofNumber(0)},
        {QStringLiteral("sdate"), ColType::Date, D::none()},
        {QStringLiteral("sdate2"), ColType::Date, D::none()},
    }},
    {QStringLiteral("schedule"), {
        {QStringLiteral("comment"), ColType::Text, D::empty()},
        {QStringLiteral("id"), ColType::Int, D::none()},
        {QStringLiteral("id_master"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("sdate"), ColType::Date, D::ofDate(2015, 1, 1, 0, 0)},
        {QStringLiteral("sdate2"), ColType::Date, D::ofDate(2014, 1, 1, 0, 0)},
        {QStringLiteral("stype"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("sortorder"), ColType::Int, D::ofNumber(0)},
    }},
    {QStringLiteral("services"), {
        {QStringLiteral("active"), ColType::Bool, D::none()},
        {QStringLiteral("cost_price"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("description"), ColType::Text, D::none()},
        {QStringLiteral("duration"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("id"), ColType::Int, D::none()},
        {QStringLiteral("id_category"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("pricemin"), ColType::Int, D::none()},
        {QStringLiteral("show_in_report"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("sname"), ColType::Text, D::empty()},
        {QStringLiteral("sortorder"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("sprice"), ColType::Float, D::ofNumber(0)},
        {QStringLiteral("no_bonus"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("gender_service"), ColType::Text, D::ofText(QStringLiteral("Женская и мужская"))},
    }},
    {QStringLiteral("sms_history"), {
        {QStringLiteral("author"), ColType::Text, D::empty()},
        {QStringLiteral("by_user"), ColType::Bool, D::ofBool(true)},
        {QStringLiteral("client_id"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("id"), ColType::Int, D::none()},
        {QStringLiteral("message"), ColType::Memo, D::empty()},
        {QStringLiteral("phone_from"), ColType::Text, D::empty()},
        {QStringLiteral("phone_to"), ColType::Memo, D::empty()},
        {QStringLiteral("price"), ColType::Money, D::ofNumber(0)},
        {QStringLiteral("sdate"), ColType::Date, D::none()},
        {QStringLiteral("sms_service"), ColType::Text, D::empty()},
        {QStringLiteral("sms_status"), ColType::Text, D::empty()},
    }},
    {QStringLiteral("statuses"), {
        {QStringLiteral("active"), ColType::Bool, D::ofBool(true)},
        {QStringLiteral("description"), ColType::Text, D::none()},
        {QStringLiteral("id"), ColType::Int, D::none()},
        {QStringLiteral("salarymin"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("sname"), ColType::Text, D::none()},
        {QStringLiteral("sortorder"), ColType::Int, D::ofNumber(0)},
    }},
    {QStringLiteral("stores"), {
        {QStringLiteral("active"), ColType::Bool, D::ofBool(true)},
        {QStringLiteral("description"), ColType::Memo, D::empty()},
        {QStringLiteral("id"), ColType::Int, D::none()},
        {QStringLiteral("sname"), ColType::Text, D::empty()},
        {QStringLiteral("sortorder"), ColType::Int, D::ofNumber(0)},
    }},
    {QStringLiteral("subscriptions"), {
        {QStringLiteral("active"), ColType::Bool, D::ofBool(true)},
        {QStringLiteral("sname"), ColType::Text, D::empty()},
        {QStringLiteral("id"), ColType::Int, D::none()},
        {QStringLiteral("validity"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("validity_period"), ColType::Int, D::ofNumber(1)},
        {QStringLiteral("validity_start"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("price"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("can_use_another"), ColType::Bool, D::ofBool(true)},
        {QStringLiteral("description"), ColType::Text, D::empty()},
    }},
    {QStringLiteral("tasks"), {
        {QStringLiteral("sname"), ColType::Text, D::none()},
        {QStringLiteral("active"), ColType::Bool, D::ofBool(true)},
        {QStringLiteral("description"), ColType::Memo, D::empty()},
        {QStringLiteral("id"), ColType::Int, D::none()},
        {QStringLiteral("responsible_id"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("author_id"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("sdate_added"), ColType::Date, D::none()},
        {QStringLiteral("sdate_deadline"), ColType::Date, D::none()},
        {QStringLiteral("use_notification"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("sdate_notification"), ColType::Date, D::none()},
        {QStringLiteral("sdate_completed"), ColType::Date, D::none()},
        {QStringLiteral("is_important"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("repeat_task"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("status_id"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("category_id"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("repeat_interval"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("type_notification"), ColType::Int, D::ofNumber(0)},
    }},
    {QStringLiteral("ugroups"), {
        {QStringLiteral("canAppBrowseLogs"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canAppChangeSettings"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canAppManageDB"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canAppUpdate"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canCatMaterialsAdd"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canCatMaterialsBrowse"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canCatMaterialsDelete"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canCatMaterialsEdit"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canCatServicesAdd"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canCatServicesBrowse"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canCatServicesDelete"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canCatServicesEdit"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canClientsAdd"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canClientsBrowse"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canClientsDelete"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canClientsEdit"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canMastersAdd"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canMastersBrowse"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canMastersDelete"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canMastersEdit"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canMaterialsAdd"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canMaterialsBrowse"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canMaterialsBrowseJournal"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canMaterialsDelete"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canMaterialsEdit"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canMaterialsManageIn"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canMaterialsManageOut"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canOtherBrowseReports"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canOtherChangePassword"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canOtherEditDiscounts"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canOtherEditPayments"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canOtherEditScheduler"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canOtherEditStores"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canOtherSendSMS"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canRecordsBlock"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canRecordsBrowse"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canRecordsEdit"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canRecordsPrint"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canServicesAdd"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canServicesBrowse"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canServicesDelete"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canServicesEdit"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canContactsAdd"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canContactsBrowse"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canContactsDelete"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canContactsEdit"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canCertificatesBrowse"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canClientsGroupAdd"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canClientsGroupBrowse"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canClientsGroupDelete"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canClientsGroupEdit"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canSubscriptionsAdd"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canSubscriptionsBrowse"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canSubscriptionsDelete"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canSubscriptionsEdit"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("description"), ColType::Text, D::empty()},
        {QStringLiteral("id"), ColType::Int, D::none()},
        {QStringLiteral("sname"), ColType::Text, D::empty()},
    }},
    {QStringLiteral("usematerials"), {
        {QStringLiteral("id"), ColType::Int, D::none()},
        {QStringLiteral("id_material"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("id_record"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("material_count"), ColType::Float, D::ofNumber(0)},
        {QStringLiteral("material_discount"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("sell_price"), ColType::Float, D::ofNumber(0)},
        // The count whose sale and stock the line has moved, so that a visit saved again moves only
        // the difference. Null on lines written before it was kept: those moved their whole count
        // when their record was paid.
        {QStringLiteral("stock_moved"), ColType::Float, D::none()},
    }},
    {QStringLiteral("users"), {
        {QStringLiteral("canAppBrowseLogs"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canAppChangeSettings"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canAppManageDB"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canAppUpdate"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canCatMaterialsAdd"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canCatMaterialsBrowse"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canCatMaterialsDelete"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canCatMaterialsEdit"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canCatServicesAdd"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canCatServicesBrowse"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canCatServicesDelete"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canCatServicesEdit"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canClientsAdd"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canClientsBrowse"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canClientsDelete"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canClientsEdit"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canFinancesBrowse"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canFinancesManage"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canMastersAdd"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canMastersBrowse"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canMastersDelete"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canMastersEdit"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canMastersGroupAdd"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canMastersGroupBrowse"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canMastersGroupDelete"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canMastersGroupEdit"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canMastersSalaryBrowse"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canMastersSalaryManage"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canMaterialsAdd"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canMaterialsBrowse"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canMaterialsBrowseJournal"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canMaterialsDelete"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canMaterialsEdit"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canMaterialsManageIn"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canMaterialsManageOut"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canOtherBrowseReports"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canOtherChangePassword"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canOtherEditDiscounts"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canOtherEditPayments"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canOtherEditScheduler"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canOtherEditStores"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canOtherSendSMS"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canRecordsAdd"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canRecordsBlock"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canRecordsBrowse"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canRecordsDelete"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canRecordsEdit"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canRecordsPrint"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canServicesAdd"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canServicesBrowse"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canServicesDelete"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canServicesEdit"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canContactsAdd"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canContactsBrowse"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canContactsDelete"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canContactsEdit"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canCertificatesBrowse"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canClientsGroupAdd"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canClientsGroupBrowse"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canClientsGroupDelete"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canClientsGroupEdit"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canSubscriptionsAdd"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canSubscriptionsBrowse"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canSubscriptionsDelete"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("canSubscriptionsEdit"), ColType::Bool, D::ofBool(false)},
        {QStringLiteral("description"), ColType::Text, D::empty()},
        {QStringLiteral("hint"), ColType::Text, D::empty()},
        {QStringLiteral("id"), ColType::Int, D::none()},
        {QStringLiteral("lastvisite"), ColType::Date, D::none()},
        {QStringLiteral("login"), ColType::Text, D::empty()},
        {QStringLiteral("password"), ColType::Text, D::empty()},
        {QStringLiteral("sname"), ColType::Text, D::empty()},
        {QStringLiteral("active"), ColType::Bool, D::ofBool(true)},
    }},
    {QStringLiteral("works"), {
        {QStringLiteral("id"), ColType::Int, D::none()},
        {QStringLiteral("id_record"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("id_service"), ColType::Int, D::ofNumber(0)},
        {QStringLiteral("sell_price"), ColType::Float, D::ofNumber(0)},
        {QStringLiteral("service_count"), ColType::Float, D::ofNumber(1)},
        {QStringLiteral("service_discount"), ColType::Int, D::ofNumber(0)},
    }},

    };
}
} // namespace

const ColumnDef *TableDef::column(const QString &columnName) const
{
    // Callers nearly always spell a name as the model does: the exact match, which compares the
    // lengths first, spares a visit save some thousand case-blind comparisons.
    for (const ColumnDef &c : columns)
        if (c.name == columnName)
            return &c;
    for (const ColumnDef &c : columns)
        if (c.name.compare(columnName, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

const std::vector<TableDef> &schemaTables()
{
    static const std::vector<TableDef> tables = buildTables();
    return tables;
}

const std::vector<IndexDef> &schemaIndexes()
{
    static const std::vector<IndexDef> indexes = {
        // The planner reads the records that overlap a day: a range on the start, the end checked
        // inside the index.
        {QStringLiteral("ix_records_sdate_sdate2"), QStringLiteral("records"), {QStringLiteral("sdate"), QStringLiteral("sdate2")}},
        // A staff member's records by start. Not with the title in it, which would let the work
        // count's pages deep in a member's records be found along the index alone: MariaDB's
        // sampled statistics then took each member for a few hundred visits and read a month of
        // all staff through every member's whole history (0.3 s instead of 0.04 s).
        {QStringLiteral("ix_records_master_sdate"), QStringLiteral("records"), {QStringLiteral("id_master"), QStringLiteral("sdate")}},
        {QStringLiteral("ix_records_client"), QStringLiteral("records"), {QStringLiteral("id_client")}},
        // The work count lists the whole history in pages and sorts it in the database on a header
        // click: its client, description, end and sum columns are read in order along an index, a
        // page at a time, instead of sorting every visit ever for each page.
        {QStringLiteral("ix_records_title"), QStringLiteral("records"), {QStringLiteral("title")}},
        {QStringLiteral("ix_records_description"), QStringLiteral("records"), {QStringLiteral("description")}, false, true},
        {QStringLiteral("ix_records_sdate2"), QStringLiteral("records"), {QStringLiteral("sdate2")}},
        {QStringLiteral("ix_records_summprice"), QStringLiteral("records"), {QStringLiteral("summprice")}},
        // Sorted by staff member, it goes through the staff in name order.
        {QStringLiteral("ix_masters_sname"), QStringLiteral("masters"), {QStringLiteral("sname")}},
        {QStringLiteral("ix_works_record"), QStringLiteral("works"), {QStringLiteral("id_record")}},
        {QStringLiteral("ix_usematerials_record"), QStringLiteral("usematerials"), {QStringLiteral("id_record")}},
        {QStringLiteral("ix_itemsout_record"), QStringLiteral("itemsout"), {QStringLiteral("id_record")}},
        {QStringLiteral("ix_itemsout_cancellation"), QStringLiteral("itemsout"), {QStringLiteral("id_cancellation")}},
        {QStringLiteral("ix_itemsin_reciept"), QStringLiteral("itemsin"), {QStringLiteral("id_reciept")}},
        {QStringLiteral("ix_clients_telephone"), QStringLiteral("clients"), {QStringLiteral("telephone")}},
        {QStringLiteral("ix_clients_sname"), QStringLiteral("clients"), {QStringLiteral("sname")}},
        // The header search walks the clients in name order and stops at its limit: with the phone
        // beside the name, a phone fragment is tested inside the index too.
        {QStringLiteral("ix_clients_sname_phone"), QStringLiteral("clients"),
         {QStringLiteral("sname"), QStringLiteral("telephone")}},
        // A phone fragment can be anywhere in the number, so its search reads every client: this
        // narrow copy of the phone columns in id order is read instead of the whole rows, and the
        // first matches by id end the read early.
        {QStringLiteral("ix_clients_phone_search"), QStringLiteral("clients"),
         {QStringLiteral("id"), QStringLiteral("telephone"), QStringLiteral("contacts")}},
        {QStringLiteral("ix_schedule_master_sdate"), QStringLiteral("schedule"), {QStringLiteral("id_master"), QStringLiteral("sdate")}},
        // The staff working on a day: the spans that end on or after it are the recent few, however
        // long the history.
        {QStringLiteral("ix_schedule_sdate2"), QStringLiteral("schedule"), {QStringLiteral("sdate2"), QStringLiteral("sdate")}},
        {QStringLiteral("ix_reminders_record"), QStringLiteral("reminders"), {QStringLiteral("record_id")}},
        // The planner's day and the reminder poll read one day of reminders out of the whole history.
        {QStringLiteral("ix_reminders_sdate"), QStringLiteral("reminders"), {QStringLiteral("sdate")}},
        {QStringLiteral("ix_bonuses_client"), QStringLiteral("bonuses"), {QStringLiteral("client_id")}},
        // The desktop's bonuses of the day, by kind: the sum comes out of the index alone.
        {QStringLiteral("ix_bonuses_type_sdate"), QStringLiteral("bonuses"),
         {QStringLiteral("bonus_type"), QStringLiteral("sdate"), QStringLiteral("bonus_value")}},
        {QStringLiteral("ix_logs_sdate"), QStringLiteral("logs"), {QStringLiteral("sdate")}},
        // A visit's own income and salary accrual are found again by the record on every save.
        {QStringLiteral("ix_finances_order_num"), QStringLiteral("finances"), {QStringLiteral("order_num")}},
        {QStringLiteral("ix_salary_comment"), QStringLiteral("salary"), {QStringLiteral("comment")}},
        // A cash box's documents over a day or up to a day: the sums come out of the index alone.
        // The number and the visibility ride along for the lists sorted by cash box (below).
        {QStringLiteral("ix_finances_cashbox_sdate_id"), QStringLiteral("finances"),
         {QStringLiteral("cashbox_id"), QStringLiteral("sdate"), QStringLiteral("summ"), QStringLiteral("id"),
          QStringLiteral("active")}},
        {QStringLiteral("ix_costs_cashbox_sdate_id"), QStringLiteral("costs"),
         {QStringLiteral("cashbox_id"), QStringLiteral("sdate"), QStringLiteral("summ"), QStringLiteral("id"),
          QStringLiteral("active")}},
        {QStringLiteral("ix_movements_from_sdate"), QStringLiteral("movements"),
         {QStringLiteral("cashbox_from_id"), QStringLiteral("sdate"), QStringLiteral("summ")}},
        {QStringLiteral("ix_movements_to_sdate"), QStringLiteral("movements"),
         {QStringLiteral("cashbox_to_id"), QStringLiteral("sdate"), QStringLiteral("summ")}},
        // One row per cash box and day: the triggers add to it. The net rides in the index so that
        // the sum up to a day is read from the index alone.
        {QStringLiteral("ux_cashbox_days"), QStringLiteral("cashbox_days"),
         {QStringLiteral("cashbox_id"), QStringLiteral("sdate")}, true},
        {QStringLiteral("ix_cashbox_days_net"), QStringLiteral("cashbox_days"),
         {QStringLiteral("cashbox_id"), QStringLiteral("sdate"), QStringLiteral("net")}},
        {QStringLiteral("ux_cashbox_totals"), QStringLiteral("cashbox_totals"), {QStringLiteral("cashbox_id")}, true},
        // The finances window's lists: a period is a range on the date with the visibility and
        // the amount read inside the index (its count and total come from the index alone), and
        // a category's documents come in id order, the order the lists are read in.
        {QStringLiteral("ix_finances_sdate"), QStringLiteral("finances"),
         {QStringLiteral("sdate"), QStringLiteral("active"), QStringLiteral("summ")}},
        {QStringLiteral("ix_costs_sdate"), QStringLiteral("costs"),
         {QStringLiteral("sdate"), QStringLiteral("active"), QStringLiteral("summ")}},
        {QStringLiteral("ix_movements_sdate"), QStringLiteral("movements"),
         {QStringLiteral("sdate"), QStringLiteral("active"), QStringLiteral("summ")}},
        // A source's or category's documents by day: a filter on one of them reads its period
        // along it, and the lists sorted by the source, category or cash box name read each one's
        // documents in order along these, going through the names in order. The number and the
        // visibility ride along: deep in such a list the ids of a page are found inside one name's
        // documents by stepping along the index alone.
        {QStringLiteral("ix_finances_source_sdate_id"), QStringLiteral("finances"),
         {QStringLiteral("source_id"), QStringLiteral("sdate"), QStringLiteral("id"), QStringLiteral("active")}},
        // The incomes of the whole history sorted on a header click by their name or amount. The
        // number and the visibility ride along: deep in the list the ids of a page are found by
        // stepping along the index alone.
        {QStringLiteral("ix_finances_title_id"), QStringLiteral("finances"),
         {QStringLiteral("title"), QStringLiteral("id"), QStringLiteral("active")}},
        {QStringLiteral("ix_finances_summ_id"), QStringLiteral("finances"),
         {QStringLiteral("summ"), QStringLiteral("id"), QStringLiteral("active")}},
        {QStringLiteral("ix_costs_category_sdate_id"), QStringLiteral("costs"),
         {QStringLiteral("category_id"), QStringLiteral("sdate"), QStringLiteral("id"), QStringLiteral("active")}},
        {QStringLiteral("ix_finance_sources_sname"), QStringLiteral("finance_sources"), {QStringLiteral("sname")}},
        {QStringLiteral("ix_costs_categories_sname"), QStringLiteral("costs_categories"), {QStringLiteral("sname")}},
        {QStringLiteral("ix_cashboxes_sname"), QStringLiteral("cashboxes"), {QStringLiteral("sname")}},
        // One row per kind, category, cash box, payment kind and visibility: the triggers add to it.
        {QStringLiteral("ux_money_totals"), QStringLiteral("money_totals"),
         {QStringLiteral("doc"), QStringLiteral("category_id"), QStringLiteral("cashbox_id"),
          QStringLiteral("payment_id"), QStringLiteral("active")}, true},
        // The desktop's client statistics come out of these two alone: the genders with their
        // discounts, and the birthdays in order (the average age over a range of them).
        {QStringLiteral("ix_clients_gender_discount"), QStringLiteral("clients"),
         {QStringLiteral("gender"), QStringLiteral("discount")}},
        {QStringLiteral("ix_clients_birthday"), QStringLiteral("clients"), {QStringLiteral("birthday")}},
        {QStringLiteral("ux_clients_birthdays"), QStringLiteral("clients_birthdays"), {QStringLiteral("day")}, true},
        {QStringLiteral("ux_clients_monthdays"), QStringLiteral("clients_monthdays"), {QStringLiteral("monthday")}, true},
        // Lists of records over a period, or over the whole history read in pages, in start order:
        // with the id after the start in the index, the first page is read without sorting them all.
        {QStringLiteral("ix_records_sdate"), QStringLiteral("records"), {QStringLiteral("sdate")}},
        // Deep in the work count of the whole history the ids of a page are found by stepping along
        // this index alone: with the staff member and the title in it, which say whether a visit
        // is listed, no visit stepped over is read.
        {QStringLiteral("ix_records_sdate_listed"), QStringLiteral("records"),
         {QStringLiteral("sdate"), QStringLiteral("id"), QStringLiteral("id_master"), QStringLiteral("title")}},
        {QStringLiteral("ux_records_master_totals"), QStringLiteral("records_master_totals"),
         {QStringLiteral("master_id")}, true},
        {QStringLiteral("ux_records_months"), QStringLiteral("records_months"), {QStringLiteral("month")}, true},
        // A month of salary accruals, a period of the SMS history, the clients a client invited.
        {QStringLiteral("ix_salary_sdate"), QStringLiteral("salary"), {QStringLiteral("sdate"), QStringLiteral("master_id")}},
        {QStringLiteral("ix_sms_history_sdate"), QStringLiteral("sms_history"), {QStringLiteral("sdate")}},
        // The clients one client invited, in name order straight from the index: the card reads
        // the first page of them without sorting them all.
        {QStringLiteral("ix_clients_referal_sname"), QStringLiteral("clients"),
         {QStringLiteral("referal_id"), QStringLiteral("sname"), QStringLiteral("id")}},
        // The client card's lists: the client's subscriptions and the values of the extra fields.
        {QStringLiteral("ix_client_subscriptions_client"), QStringLiteral("client_subscriptions"),
         {QStringLiteral("client_id")}},
        {QStringLiteral("ix_add_fields_data_parent"), QStringLiteral("add_fields_data"), {QStringLiteral("parent_id")}},
        // A phone fragment is a range of endings; the client's id rides along, so the clients are
        // found from the index alone. The second one finds a client's endings when its phone changes.
        {QStringLiteral("ix_client_phone_endings"), QStringLiteral("client_phone_endings"),
         {QStringLiteral("ending"), QStringLiteral("client_id")}},
        {QStringLiteral("ix_client_phone_endings_client"), QStringLiteral("client_phone_endings"),
         {QStringLiteral("client_id")}},
    };
    return indexes;
}

const TableDef *findTable(const QString &name)
{
    for (const TableDef &t : schemaTables())
        if (t.name == name)
            return &t;
    for (const TableDef &t : schemaTables())
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

bool isKnownTable(const QString &table)
{
    return findTable(table) != nullptr;
}

bool isKnownColumn(const QString &table, const QString &column)
{
    const TableDef *t = findTable(table);
    return t && t->column(column);
}

QStringList userRightColumns()
{
    QStringList out;
    for (const ColumnDef &c : findTable(QStringLiteral("users"))->columns)
        if (c.name.startsWith(QLatin1String("can")))
            out << c.name;
    return out;
}

} // namespace velvena
