# Two legacy blocks that differ only in the order of their lists: one policy.
resource "quorvel_custom_role" "r" {
  key         = "flag-editor"
  name        = "Flag editor"
  description = "Edits flags"

  policy {
    resources = ["proj/shop:env/*:flag/*", "proj/blog:env/*:flag/*"]
    actions   = ["updateOn", "createFlag"]
    effect    = "allow"
  }
  policy {
    resources = ["proj/blog:env/*:flag/*", "proj/shop:env/*:flag/*"]
    actions   = ["createFlag", "updateOn"]
    effect    = "allow"
  }
}
