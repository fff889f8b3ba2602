# One legacy block whose lists are not in sorted order; the service keeps them sorted.
resource "quorvel_custom_role" "r" {
  key         = "flag-editor"
  name        = "Flag editor"
  description = "Edits flags"

  policy {
    resources = ["proj/shop:env/*:flag/*", "proj/blog:env/*:flag/*"]
    actions   = ["updateOn", "createFlag"]
    effect    = "allow"
  }
}
