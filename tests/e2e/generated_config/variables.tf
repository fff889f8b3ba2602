variable "webhook_secret" {
  type      = string
  sensitive = true
}
