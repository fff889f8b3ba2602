resource "quorvel_project" "example" {
  key  = "example-project"
  name = "Example project"
  tags = ["terraform"]
}
