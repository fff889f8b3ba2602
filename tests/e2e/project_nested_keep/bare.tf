resource "quorvel_project" "p" {
  key  = "keep"
  name = "Keep"
}
