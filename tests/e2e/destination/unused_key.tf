resource "quorvel_destination" "unused_key" {
  project_key = "shop"
  env_key     = "prod"
  name        = "Unused key"
  kind        = "kinesis"
  config = {
    region   = "eu-west-1"
    role_arn = "arn:aws:iam::123456789012:role/quorvel-export"
    foo      = "never sent"
  }
}
