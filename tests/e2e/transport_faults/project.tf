resource "quorvel_project" "p" {
  key  = "shop"
  name = "Shop"
  tags = ["team-a"]
}
